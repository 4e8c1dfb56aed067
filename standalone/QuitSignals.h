#pragma once

#include <functional>

// On Linux a session manager, a service manager or a terminal asks a program to quit with SIGTERM,
// SIGINT or SIGHUP. JUCE alone either ignores these (the process is killed and nothing is stored) or
// stops the message loop without the application's quit handling. While an instance of this class
// exists, each of these signals runs `onQuitRequest` on the message thread instead.
class QuitSignals
{
public:
    explicit QuitSignals (std::function<void()> onQuitRequest);
    ~QuitSignals();

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;
};
