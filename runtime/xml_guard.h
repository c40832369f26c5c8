// The rules every XML from outside the program is parsed under, in one place
// for the three parsers that read it (the gateway's answers, a workbook's
// parts, an encrypted package's description), so that the next rule is
// added once:
//   - no document type declaration, and with it no entity but the five
//     predefined ones (an expansion bomb, or a file named outside the text);
//   - nothing from the network;
//   - the first error ends the parse: the text is refused whatever follows,
//     and past a fatal error libxml2 still reports text though no elements;
//   - the attributes of every start tag are counted before the parser sees
//     them (rt::XmlAttributeCount: the parser is quadratic in them), and the
//     XML declaration is bounded (rt::XmlDeclaration: the parser holds its
//     version and encoding name whole);
//   - a text the parser would convert from another encoding than UTF-8 or
//     UTF-16 (rt::XmlDeclaration tells it) is refused, unless the parse
//     reads the text as UTF-8 whatever it declares: every count here is
//     run over the bytes the parser gets, which would then not be what it
//     reads, and every form of XML that the program is given from outside
//     is one of the two (an office package's parts must be; the gateway's
//     answers are converted to UTF-8 before they are parsed). A text
//     declared in ASCII is read: its bytes are UTF-8's, and the parser's
//     decoder fails it at the first byte past 0x7F;
//   - at most xml_max_namespaces namespace declarations in scope: the parser
//     looks up the namespace of every element and prefixed attribute through
//     all of them, and declarations are no attributes to the count;
//   - at most so many things walked: each element, or, where a parse counts
//     them (count_all), each element and each of its attributes and
//     namespace declarations, each text (a blank one between elements, a
//     character reference among them), comment, processing instruction and
//     reference in an attribute's value, which the parser resolves with no
//     callback and which is counted in the bytes as they are fed. Each
//     thing is counted once; under callgrind over libxml2 2.9 each costs
//     the parser at most an empty element's time (some 730 instructions; a
//     reference 610, a comment 380, a blank text 160). A start tag's
//     attributes and declarations also weigh the parser's check of each
//     pair of them for doubles (start_tag_met), a 32nd of an event a pair:
//     the check walks the tag's attributes for each, so that an attribute
//     of a tag of 256 takes some 110 ns here, of a tag of 16 60 ns, an
//     empty element 30 ns (bench/hostile_workbooks_bench
//     a_sheet_of_tags_of_256_attributes_to_the_byte_cap);
//   - at most xml_max_remarks comments and processing instructions: no
//     writer puts them in a part in bulk, so filler of them is refused at
//     once rather than walked to the bound;
//   - at most xml_max_names distinct names (elements, attributes,
//     prefixes, instruction targets, namespace names) in the parser's name
//     table: libxml2 2.9's table stops growing at 4,608 buckets, so past
//     some thousands each new name costs the parser a walk along every
//     chain (700,000 names of 8 bytes: 11 s). A parse of elements alone
//     asks at each (element_met); one that pulls its text asks between the
//     pieces its input hands the parser (names_within_input), which keeps
//     the table out of the callbacks (bench/mailmerge_bench
//     BM_SheetReaderOnly).

// A parse sets the guard's callbacks into its SAX2 handler (install), hands
// the guard its context (attach), feeds it the bytes before the parser gets
// them, and counts each element with element_met() in its own start-element
// callback, or what it walks with met().
#pragma once

#include "runtime/xml_attributes.h"
#include "runtime/xml_declaration.h"

#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rt {

// Office programs declare a dozen namespaces on a part's root element and
// a few more on an extension's.
inline constexpr int xml_max_namespaces = 64;
// The parts openpyxl, ExcelJS and SheetJS write hold 5 to 60 distinct
// names each, the parser's own few among them (a sheet 22 to 39, the
// shared strings 10, the styles 48 to 60, a theme, which is not read, 96).
inline constexpr int xml_max_names = 1024;
// Writers put no comment in a part and an instruction at most at its head.
inline constexpr std::uint64_t xml_max_remarks = std::uint64_t{1} << 16;

class XmlGuard {
public:
    // Parser options of every guarded parse: no network, errors reported to
    // the handler alone.
    static constexpr int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

    // Whether the parser reads the text in its declared encoding, or as
    // UTF-8 whatever it declares (XML_PARSE_IGNORE_ENC).
    enum class Declared : std::uint8_t { read, ignored };

    explicit XmlGuard(std::uint64_t max_walked, Declared declared = Declared::read)
        : max_walked_(max_walked), declared_(declared) {}
    XmlGuard(const XmlGuard&) = delete;
    XmlGuard& operator=(const XmlGuard&) = delete;

    // The guard's callbacks in `h`; `Of` finds the guard from the user data
    // the callbacks get. The error callback finds it through the error's
    // context, whose _private attach() sets, from the parse's first byte.
    template <XmlGuard* (*Of)(void* user)>
    static void install(xmlSAXHandler& h) {
        h.initialized = XML_SAX2_MAGIC;
        h.internalSubset = [](void* user, const xmlChar*, const xmlChar*, const xmlChar*) {
            Of(user)->refuse_doctype();
        };
        h.externalSubset = h.internalSubset;
        h.entityDecl = [](void* user, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
            Of(user)->refuse_doctype();
        };
        h.serror = &XmlGuard::on_error;
    }
    // Also the callbacks that count what a parse meets besides its elements
    // and texts, for a parse that keeps none of it: comments, processing
    // instructions and references. Its own element and text callbacks count
    // with met().
    // Such a guard also counts each "&" in the bytes fed to it
    // (count_references): a reference in an attribute's value costs the
    // parser some ten times a byte of text.
    template <XmlGuard* (*Of)(void* user)>
    static void count_all(xmlSAXHandler& h) {
        h.comment = [](void* user, const xmlChar*) { Of(user)->remark_met(); };
        h.processingInstruction = [](void* user, const xmlChar*, const xmlChar*) { Of(user)->remark_met(); };
        h.reference = [](void* user, const xmlChar*) { Of(user)->met(1); };
    }
    // Also counts each reference inside an attribute's value in the bytes
    // fed (a reference in a text is counted by its text callback).
    void count_references() { count_references_ = true; }
    // `Of` for a parse whose user data is its context (libxml2's default).
    static XmlGuard* of_context(void* ctxt) {
        return static_cast<XmlGuard*>(static_cast<xmlParserCtxtPtr>(ctxt)->_private);
    }

    // The parse this guard watches; its options set to `options` and `extra`.
    void attach(xmlParserCtxtPtr ctxt, int extra = 0);
    xmlParserCtxtPtr context() const { return ctxt_; }

    // The next bytes the parser will get; false, and the parse failed, once
    // a start tag holds more attributes than allowed, the declaration runs
    // past its bound, the references counted pass what may be walked, or
    // the text is told to be in another encoding than UTF-8 or UTF-16 (no
    // bound: the text is not what it should be). An input callback that is
    // refused answers the parser with an error.
    bool feed(std::string_view bytes);
    // Counts `n` things the parser has met; false, and the parse failed,
    // past the most allowed, or once more namespaces are in scope than
    // allowed.
    bool met(std::uint64_t n) {
        if (!namespaces_within()) {
            past_bound_ = true;
            fail();
            return false;
        }
        if (n <= max_walked_ - walked_) {
            walked_ += n;
            return true;
        }
        walked_ = max_walked_;
        past_bound_ = true;
        fail();
        return false;
    }
    // Counts an element the parser has met, as met() does, and fails the
    // parse past the names allowed (names_within).
    bool element_met() { return names_within() && met(1); }
    // Counts a start tag of `namespaces` declarations and `attributes`
    // attributes, each pair of them weighed as the parser's check for
    // doubles costs it.
    bool start_tag_met(int namespaces, int attributes) {
        const auto k = static_cast<std::uint64_t>(namespaces) + static_cast<std::uint64_t>(attributes);
        return met(1 + k + k * k / 64);
    }
    // Counts a comment or processing instruction, as met() does, and
    // fails the parse past xml_max_remarks.
    bool remark_met() {
        if (++remarks_ > xml_max_remarks) {
            past_bound_ = true;
            fail();
            return false;
        }
        return met(1);
    }
    // What has been counted.
    std::uint64_t walked() const { return walked_; }
    // Whether the parse was failed by a bound (the attributes of a start
    // tag, the declaration's length, the namespaces in scope, or what may be
    // walked) rather than by what its text says or its encoding.
    bool past_bound() const { return past_bound_; }
    // Whether the parser's name table holds no more than xml_max_names, as
    // a parse asks it between the pieces of text its input callback hands
    // the parser (a piece of a few kilobytes brings a few thousand names at
    // most): false, and the parse failed, past it. Not stopped, as feed().
    bool names_within_input() {
        if (names_left()) return true;
        failed_ = true;
        past_bound_ = true;
        return false;
    }

    // Ends the parse as failed.
    void fail();
    // Ends the parse as done: the rest of the text is not wanted.
    void stop();
    // Whether the parse went wrong: a rule or a callback failed it, or the
    // parser met an error that no stop came before.
    bool failed() const;
    // Whether it was refused for a document type declaration.
    bool doctype() const { return doctype_; }

private:
    static void on_error(void* user, xmlErrorPtr e);
    // The parser keeps a prefix and a name for each declaration in scope.
    bool namespaces_within() const { return !ctxt_ || ctxt_->nsNr <= 2 * xml_max_namespaces; }
    bool names_left() const { return !ctxt_ || !ctxt_->dict || xmlDictSize(ctxt_->dict) <= xml_max_names; }
    bool names_within() {
        if (names_left()) return true;
        past_bound_ = true;
        fail();
        return false;
    }
    void refuse_doctype() {
        doctype_ = true;
        fail();
    }

    xmlParserCtxtPtr ctxt_ = nullptr;
    XmlAttributeCount attributes_;
    XmlDeclaration declaration_;
    std::uint64_t max_walked_;
    std::uint64_t walked_ = 0;
    Declared declared_;
    std::uint64_t references_ = 0; // in values, counted so far
    std::uint64_t remarks_ = 0;
    bool stopped_ = false, failed_ = false, doctype_ = false, count_references_ = false, past_bound_ = false;
};

} // namespace rt
