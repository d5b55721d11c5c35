#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>

// What the targets that hold several decoders share: the first byte of an
// input picks the decoder, the rest is what it reads.

// The exceptions a target's decoders refuse an input with: any of them ends
// the input quietly, any other stops the run.
template <class... Refusals>
struct ZeltoFuzzRefusals;

template <>
struct ZeltoFuzzRefusals<> {
    template <class Call>
    static void run(Call& call)
    {
        call();
    }
};

template <class First, class... Rest>
struct ZeltoFuzzRefusals<First, Rest...> {
    template <class Call>
    static void run(Call& call)
    {
        try {
            ZeltoFuzzRefusals<Rest...>::run(call);
        } catch (const First&) {
        }
    }
};

// Feeds the rest of the input to the decoder its first byte picks.
template <class... Refusals, size_t N>
int zeltoFuzzPicked(void (*const (&decoders)[N])(const QByteArray&), const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    auto call = [&] { decoders[data[0] % N](rest); };
    ZeltoFuzzRefusals<Refusals...>::run(call);
    return 0;
}

// The application object that Qt's processes, timers and event loops need,
// made once for the run.
inline void zeltoFuzzCoreApplication(const char* target)
{
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(target), nullptr};
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    (void)application;
}

// The same with Qt's image readers, off any screen.
inline void zeltoFuzzGuiApplication(const char* target)
{
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(target), nullptr};
    static QGuiApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)application;
}
