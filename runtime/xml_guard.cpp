#include "runtime/xml_guard.h"

#include <libxml/parserInternals.h>

#include <mutex>

namespace rt {

namespace {

// Nothing outside the text itself is ever read: no DTD, no external entity.
xmlParserInputPtr no_external_input(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

} // namespace

void XmlGuard::attach(xmlParserCtxtPtr ctxt, int extra) {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(no_external_input);
    });
    ctxt_ = ctxt;
    if (!ctxt_) return;
    xmlCtxtUseOptions(ctxt_, options | extra);
    ctxt_->_private = this;
}

bool XmlGuard::feed(std::string_view bytes) {
    const bool declared = declaration_.feed(bytes);
    if (declared && declared_ == Declared::read && declaration_.other_encoding()) {
        failed_ = true;
        return false;
    }
    bool within = declared && attributes_.feed(bytes);
    if (within && count_references_) {
        const std::uint64_t references = attributes_.references() - references_;
        references_ = attributes_.references();
        within = references <= max_walked_ - walked_;
        walked_ = within ? walked_ + references : max_walked_;
    }
    if (within) return true;
    // Not stopped here: the bytes may be on their way to the parser through
    // its input callback, which answers the refusal with an error instead,
    // and stopping the parser from inside its input breaks libxml2.
    failed_ = true;
    past_bound_ = true;
    return false;
}

void XmlGuard::fail() {
    failed_ = true;
    if (ctxt_) xmlStopParser(ctxt_);
}

void XmlGuard::stop() {
    stopped_ = true;
    if (ctxt_) xmlStopParser(ctxt_);
}

bool XmlGuard::failed() const { return failed_ || !ctxt_ || (!stopped_ && (ctxt_->errNo != 0 || !ctxt_->wellFormed)); }

void XmlGuard::on_error(void*, xmlErrorPtr e) {
    if (!e || e->level < XML_ERR_ERROR || !e->ctxt) return;
    if (auto* guard = of_context(e->ctxt)) guard->fail();
}

} // namespace rt
