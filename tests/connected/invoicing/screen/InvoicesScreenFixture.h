#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "connected/invoicing/InvoiceServiceFixture.h"
#include "connected/invoicing/screen/ZeltoConnectedInvoicesView.h"
#include "support/DocumentChecks.h"

// The invoice list as the sales section builds it, over the real service,
// account and journal against the loopback service's invoicing.
namespace InvoicesScreenFixture {

using namespace InvoiceServiceFixture;

inline const QString kSettingsPath = QStringLiteral("/api/accounting/invoicing/settings");
inline const QString kListPath = QStringLiteral("/api/accounting/invoicing");

// The list as the sales section builds it, in a window of the smallest size
// the program is made for, over the test's journal and clock.
class InvoicesViewTest : public InvoiceServiceTest {
protected:
    std::unique_ptr<QWidget> window(const QString& role = QStringLiteral("admin"))
    {
        auto frame = std::make_unique<QWidget>();
        frame->resize(1024, 700);
        auto* layout = new QVBoxLayout(frame.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new ZeltoConnectedInvoicesView(scope(), role, QStringLiteral("user-1"), kUserName, *transport,
                                              QTimeZone("America/Mexico_City"),
                                              [path = journalPath()] { return Journal(path); }, documents, wallClock,
                                              frame.get());
        layout->addWidget(view);
        return frame;
    }
    void showLoaded(QWidget& frame)
    {
        frame.show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view->state().loading; }, 20000));
    }
    template <typename T = QWidget>
    T* find(const char* name) const
    {
        return view->findChild<T*>(QString::fromLatin1(name));
    }
    bool shown(const char* name) const
    {
        QWidget* widget = find(name);
        return widget && widget->isVisible();
    }
    void click(const char* name)
    {
        QPushButton* button = find<QPushButton>(name);
        ASSERT_TRUE(button) << name;
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    int settingsReads() { return service_().count(kSettingsPath); }

    ZeltoConnectedInvoicesView* view = nullptr;
    // The program's own check: the service's PDFs reach the preview only
    // through the helper program.
    std::shared_ptr<ZeltoConnectedDocumentCheck> documents =
        std::make_shared<ZeltoConnectedDocumentCheckProcess>(builtDocumentCheckProgram());
};

}  // namespace InvoicesScreenFixture
