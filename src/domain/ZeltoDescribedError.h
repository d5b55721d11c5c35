#pragma once

#include <exception>

#include <QString>

// The base of every failure the program itself raises with a sentence for
// the person at the screen. Anything else that reaches a screen (a parser's
// complaint, a library's, the system's) speaks English or worse: it gets the
// general sentence instead of its what().
class ZeltoDescribedError : public std::exception {
public:
    static constexpr const char* kGeneralFailure = "No se pudo completar la operación. Vuelve a intentar.";

    // The Spanish sentence screens show unchanged.
    virtual QString description() const = 0;

    // What a screen shows for any failure.
    static QString shown(const std::exception& error);
    // The same for a failure handed back through an awaited result.
    static QString shown(const std::exception_ptr& error);
};
