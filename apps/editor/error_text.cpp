// Error reports as text.
#include "apps/editor/error_text.h"

// Both functions take the report out of a slot, turn it into one string and delete it, so a second
// call on the same slot yields the fallback. One uses the library's own formatting of the whole
// chain; the other walks the causes itself and joins just their messages.
std::string TakeReportText(QErrReport **slot, const std::string &fallback)
{
    if (!*slot) return fallback;
    char *text = qerr_FormatErrorReport(*slot);
    std::string message = text ? text : fallback;
    qmsc_HeapFree(text);
    qerr_DeleteErrorReportEx(slot);
    while (!message.empty() && message.back() == '\n') message.pop_back();
    return message;
}

namespace {

// message without its leading "... 'subject'...: ", when it has one.
std::string WithoutSubject(const std::string &message, const std::string &subject)
{
    if (subject.empty()) return message;
    size_t named = message.find("'" + subject + "'");
    if (named == std::string::npos) return message;
    // The 2 counts the quotes, so a ": " inside the name is passed over: "Cannot read 'F': bad
    // size" with subject F leaves "bad size".
    size_t colon = message.find(": ", named + subject.size() + 2);
    return colon == std::string::npos ? message : message.substr(colon + 2);
}

}  // namespace

std::string TakeUserText(QErrReport **slot, const std::string &fallback, const std::string &subject)
{
    if (!*slot) return fallback;
    std::string text;
    for (const QErrReport *r = *slot; r; r = r->cause) {
        std::string message = r->message ? r->message : "";
        if (r == *slot) message = WithoutSubject(message, subject);
        while (!message.empty() && message.back() == '\n') message.pop_back();
        // A report that only repeats its cause adds nothing for the user.
        if (message.empty() || text.find(message) != std::string::npos) continue;
        text += (text.empty() ? "" : ": ") + message;
    }
    // Deleted after the walk, which reads messages owned by the chain.
    qerr_DeleteErrorReportEx(slot);
    return text.empty() ? fallback : text;
}
