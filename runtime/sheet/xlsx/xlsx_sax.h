// The XML plumbing of the .xlsx reader: a part parsed by libxml2's SAX2
// parser under the rules of rt::XmlGuard, the handler every part's state is
// reached through, and attribute values as they were meant.
#pragma once

#include "runtime/sheet/limits.h"
#include "runtime/sheet/sheet_reason.h"
#include "runtime/sheet/xlsx/xlsx_entry_input.h"
#include "runtime/xml_guard.h"

#include <libxml/parser.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace rt::sheet::xlsx {

// An attribute's value as it was meant. Without entity substitution
// libxml2's SAX2 parser hands a value over with a reference to "&" (an
// "&amp;" or a character reference) left as "&#38;", for a tree builder to
// resolve later; a sheet named "R&D" would read "R&#38;D". So every value
// read is resolved here, once, into scratch.
std::string_view resolved(std::string_view raw, std::size_t amp, std::string& scratch);

// An attribute's value as SAX2 hands it over (a start and an end pointer),
// resolved when it holds a reference. Values are mostly a few bytes ("A1",
// "s"), so a loop looks for one rather than a call to memchr.
inline std::string_view attr_value(const xmlChar** attributes, int i, std::string& scratch) {
    const char* start = reinterpret_cast<const char*>(attributes[5 * i + 3]);
    const char* end = reinterpret_cast<const char*>(attributes[5 * i + 4]);
    for (const char* c = start; c != end; ++c)
        if (*c == '&')
            return resolved(std::string_view(start, static_cast<std::size_t>(end - start)),
                            static_cast<std::size_t>(c - start), scratch);
    return std::string_view(start, static_cast<std::size_t>(end - start));
}

// An attribute's value as SAX2 hands it over, its references unresolved.
inline std::string_view raw_value(const xmlChar** attributes, int i) {
    const char* start = reinterpret_cast<const char*>(attributes[5 * i + 3]);
    return std::string_view(start,
                            static_cast<std::size_t>(reinterpret_cast<const char*>(attributes[5 * i + 4]) - start));
}

// A part parsed by libxml2's SAX2 parser pulling the current zip entry
// through an EntryInput, under the rules of rt::XmlGuard: the parser asks
// for the bytes as it goes, so a part of any size is read in one call. The
// handler's callbacks get the state set with set_user(), which reaches the
// parser through its `parser` to end the parse as done (the rest of the part
// is not wanted), or as failed, with its reason. What the parser walks is
// taken from what the open or read has left of it.
class SaxParser : public rt::XmlGuard {
public:
    SaxParser(const Archive& zip, const std::string& part, const xmlSAXHandler& handler, ReadGuard& guard)
        : rt::XmlGuard(guard.events_left), guard_(guard), input_(zip, part, guard, *this) {
        count_references();
        if (!input_.opened()) return;
        attach(xmlCreateIOParserCtxt(const_cast<xmlSAXHandler*>(&handler), nullptr, &EntryInput::read_cb, nullptr,
                                     &input_, XML_CHAR_ENCODING_NONE));
    }
    ~SaxParser() {
        if (context()) xmlFreeParserCtxt(context());
    }

    // Whether the archive holds the part, and whether it is ready to parse.
    bool opened() const { return input_.opened(); }
    bool ok() const { return context() != nullptr; }
    // The parser's own copy of a name: names the callbacks get compare by
    // pointer with it.
    const xmlChar* intern(const char* name) const {
        return xmlDictLookup(context()->dict, reinterpret_cast<const xmlChar*>(name), -1);
    }
    // The state the callbacks get, set before the parse: it interns its
    // names in this parser's dictionary, so it is made after the parser.
    void set_user(void* user) { context()->userData = user; }

    // Fails the parse for a reason other than its XML.
    void refuse(Reason why) {
        reason_ = why;
        fail();
    }
    // Why the parse failed: the reason it was refused for, too large past a
    // bound of rt::XmlGuard, else damaged.
    Reason reason() const { return reason_ == Reason::damaged && past_bound() ? Reason::too_large : reason_; }

    // Parses the part to its end or to a stop; false when the XML is
    // malformed (the first error the parser reports), a callback failed it,
    // or the entry does not inflate or does not match its checksum.
    bool run();

private:
    Reason reason_ = Reason::damaged;
    ReadGuard& guard_;
    EntryInput input_;
};

template <class State>
rt::XmlGuard* guard_of(void* user) {
    return static_cast<State*>(user)->parser;
}

// The handler of every part, over the State its callbacks get. Everything
// the parser reports is counted once, kept or not: an element with its
// attributes and namespace declarations (rt::XmlGuard::start_tag_met),
// each piece of text (a reference to a character among them, a blank one
// between elements too) and whatever else (rt::XmlGuard::count_all).
template <class State>
xmlSAXHandler handler_for() {
    xmlSAXHandler h{};
    rt::XmlGuard::install<guard_of<State>>(h);
    rt::XmlGuard::count_all<guard_of<State>>(h);
    h.startElementNs = [](void* ctx, const xmlChar* local, const xmlChar*, const xmlChar* uri, int nb_namespaces,
                          const xmlChar**, int nb_attributes, int, const xmlChar** attributes) {
        auto* state = static_cast<State*>(ctx);
        if (state->parser->start_tag_met(nb_namespaces, nb_attributes))
            state->start(local, uri, nb_attributes, attributes);
    };
    h.endElementNs = [](void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) { static_cast<State*>(ctx)->end(); };
    h.characters = [](void* ctx, const xmlChar* ch, int len) {
        auto* state = static_cast<State*>(ctx);
        if (state->parser->met(1)) state->text(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len));
    };
    h.cdataBlock = h.characters;
    h.ignorableWhitespace = h.characters;
    return h;
}

// Whether an element's or attribute's local name is `name`.
bool is(const xmlChar* local, const char* name);

// An attribute of a small part's element by its local name, whatever its
// namespace, resolved; "" when absent. With `prefixed`, only an attribute in
// a namespace (r:id) counts.
std::string_view attr_named(const xmlChar** attributes, int nb_attributes, const char* local, std::string& scratch,
                            bool prefixed = false);

// Whether an element is in the spreadsheet's own namespace (either
// edition's), or in none, as some generators write it; an extension's
// element of the same local name (x15:workbookPr) is not.
bool in_main_namespace(const xmlChar* uri);

} // namespace rt::sheet::xlsx
