#pragma once

#include <chrono>

#include <QObject>
#include <QString>

#include "connected/sale/wire/ZeltoConnectedDocumentCheck.h"
#include "platform/ZeltoClock.h"

// The program's document check: the helper program beside it (made from
// src/app/pdfcheck) reads the bytes from a pipe with Qt's PDF reader and
// writes how many pages it found. A helper still busy after the time limit
// is killed and the document refused. Every helper still running dies with
// this object, and with the program should it end first.
class ZeltoConnectedDocumentCheckProcess final : public QObject, public ZeltoConnectedDocumentCheck {
    Q_OBJECT
public:
    static constexpr const char* kProgramName = "quembino-zelto-pdf-check";
    static constexpr std::chrono::milliseconds kTimeLimit{5'000};

    // The helper as installed: in the folder of the running program.
    static QString besideProgram();

    explicit ZeltoConnectedDocumentCheckProcess(QString program = besideProgram(),
                                                std::chrono::milliseconds limit = kTimeLimit,
                                                ZeltoClock& clock = ZeltoClock::system(), QObject* parent = nullptr);
    ~ZeltoConnectedDocumentCheckProcess() override;

    QCoro::Task<bool> opens(QByteArray pdf, ZeltoCancelToken cancel) override;

private:
    QString m_program;
    std::chrono::milliseconds m_limit;
    ZeltoClock& m_clock;
};
