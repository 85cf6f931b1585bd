#pragma once
#include <QString>
#include <functional>

// Internal failures of the header reads ("DEBUG: Demo Parsing Error in proc GetFromDemo" ...)
// go through one replaceable reporter so that the core library opens no window itself.
// The default writes the text as one line on stderr; the program installs a reporter that
// shows an information box.
namespace catalogue {

using Reporter = std::function<void(const QString& text)>;

// Installs a reporter and returns the previous one. An empty function restores the default.
Reporter setReporter(Reporter reporter);

// Hands text to the current reporter.
void report(const QString& text);

} // namespace catalogue
