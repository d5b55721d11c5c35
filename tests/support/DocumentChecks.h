#pragma once

#include <QCoreApplication>
#include <QString>

#include "connected/sale/wire/ZeltoConnectedDocumentCheck.h"
#include "connected/sale/wire/ZeltoConnectedDocumentCheckProcess.h"

// The helper program of this build: the suites run in build/tests, the
// program and its helper live in build/src.
inline QString builtDocumentCheckProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../src/")
        + QLatin1String(ZeltoConnectedDocumentCheckProcess::kProgramName);
}

// Answers in this process, as Qt's PDF reader does: for tests whose own PDFs
// are known not to hang it and that are about something else.
class InProcessDocumentCheck final : public ZeltoConnectedDocumentCheck {
public:
    QCoro::Task<bool> opens(QByteArray pdf, ZeltoCancelToken cancel) override
    {
        cancel.throwIfCancelled();
        ++checked;
        co_return pagesHere(pdf) > 0;
    }

    int checked = 0;
};
