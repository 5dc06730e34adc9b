/*
 * orvui_support.h: what the toolkit tests share: the application, scripts
 * written to a temporary directory, a command table that records its calls,
 * and a part class that records the order of its operations.
 */
#ifndef ORVUI_SUPPORT_H
#define ORVUI_SUPPORT_H

#include "orvui.h"
#include "platform/orvui/orvui_testing.h"
#include "tests/support/paths.h"
#include "tests/support/toolkit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvui_test {

struct RecordedCall {
    std::string command;
    void *context;
    std::vector<std::string> args;
    bool terminated; /* argv[argc] was NULL */
};

std::vector<RecordedCall> &Calls();
std::vector<std::string> &PartLog();
/* Commands alpha, beta, gamma, quit (removes the frame in its context) and
 * the commands of the Dendrogram Tool, all recording. */
extern const QguiCommand kCommands[];
/* Records "create NAME [k=v ...]" (all pairs but "name"), "set NAME k=v ...", "move NAME x y w h",
 * "destroy NAME"; its create makes the part's canvas. */
extern const QguiPartClass kRecordingClass;

std::string WriteScript(const std::string &name, const std::string &text);
/* Parses text (written as name); the report's message when it fails. */
QguiScript *Parse(const std::string &name, const std::string &text, std::string *error);
std::string TakeError(QErrReport **slot);

}  // namespace orvui_test

#endif
