#pragma once
#include <QObject>

// Which keys are held down right now. The program installs a KeyStateTracker on the
// application; long operations ask isKeyDown (for example for the abort key) while they
// pump messages. A test may press keys with setKeyDown.
namespace platform {

bool isKeyDown(int qtKey);
void setKeyDown(int qtKey, bool down);

class KeyStateTracker : public QObject {
public:
    using QObject::QObject;
protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace platform
