#pragma once
#include <QString>

#include <functional>

// Where the media layer's messages go: the main window installs its information box.
// Without a handler the text goes to the log (qWarning).
void setMediaMessageHandler(std::function<void(const QString&)> handler);
void showMediaMessage(const QString& text);
