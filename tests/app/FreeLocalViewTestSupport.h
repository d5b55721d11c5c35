#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/AppTestSupport.h"
#include "app/ContentView.h"
#include "app/Quembino_ZeltoApp.h"
#include "app/ZeltoFreeLocalView.h"
#include "app/ZeltoWindow.h"
#include "domain/ZeltoTotals.h"
#include "local/engine/LocalTestSupport.h"
#include "local/freelocal/ZeltoFreeInstallation.h"
#include "migration/windows/WindowsTestSupport.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoSettings.h"
#include "support/TestChild.h"
#include "support/WaitFor.h"

// The program from its root, with the data folder in a temporary folder of
// this test, as a new user starts it: the demonstration first.
class ZeltoFreeLocalViewTest : public ::testing::Test {
protected:
    QTemporaryDir data;
    QTemporaryDir files;
    QByteArray oldData = qgetenv("XDG_DATA_HOME");
    ZeltoMemorySettingsStore defaults;
    RecordingOpener opener;
    std::unique_ptr<Quembino_ZeltoApp> app;
    std::unique_ptr<ContentView> root;

    void SetUp() override
    {
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        app = std::make_unique<Quembino_ZeltoApp>(defaults, QStringList{QStringLiteral("zelto")}, opener.opener());
        root = std::make_unique<ContentView>(*app);
        // The demonstration opens at once while the window is not shown.
        drainEvents();
        root->resize(1280, 800);
        root->show();
        drainEvents();
    }
    void TearDown() override
    {
        root.reset();
        drainEvents();
        qputenv("XDG_DATA_HOME", oldData);
    }

    QString freeFolder() const { return data.filePath(QStringLiteral("Quembino Zelto/Gratis Local")); }
    ZeltoFreeLocalView* view() const { return findNamed<ZeltoFreeLocalView>(*root, "zelto-free-local"); }
    template <class T = QWidget>
    T* named(const char* name) const
    {
        T* found = root->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void click(const char* name)
    {
        auto* button = named<QAbstractButton>(name);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisibleTo(root.get())) << name;
        button->click();
        drainEvents();
    }
    // The entry of the register window's operator menu with that text.
    void chooseFromMenu(QWidget& window, const QString& text)
    {
        auto* menu = window.findChild<QMenu*>(QStringLiteral("zelto-operator-menu"));
        ASSERT_NE(menu, nullptr);
        Q_EMIT menu->aboutToShow();
        for (QAction* action : menu->actions())
            if (action->text() == text) {
                action->trigger();
                drainEvents();
                return;
            }
        FAIL() << text.toStdString();
    }
    bool panelShown() const
    {
        auto* panel = findNamed(*root, "zelto-free-panel");
        return panel && panel->isVisibleTo(root.get());
    }
    QString errorText() const
    {
        auto* label = findNamed<QLabel>(*root, "zelto-free-error");
        return label && label->isVisibleTo(root.get()) ? label->text() : QString();
    }
    QString messageText() const
    {
        auto* label = findNamed<QLabel>(*root, "zelto-free-message");
        return label && label->isVisibleTo(root.get()) ? label->text() : QString();
    }
    void typeProfile(const QString& business, const QString& owner)
    {
        named<QLineEdit>("zelto-free-business-name")->setText(business);
        named<QLineEdit>("zelto-free-owner-name")->setText(owner);
    }
    // Records a cash sale of one new article in the open business.
    void sellOne(const QString& name, int64_t priceCents) { sellIn(*view()->openRegister(), name, priceCents); }
    // A sale made on the same business by another instance of the program:
    // while a restore runs, the window's own register is let go.
    void sellElsewhere(const QString& name, int64_t priceCents)
    {
        const QString folder = freeFolder();
        ZeltoDemoRegister other(ZeltoDemoRepository(folder + QStringLiteral("/register.sqlite3"), true),
                                QStringLiteral("Papelería Robles"), std::nullopt,
                                [folder] { return ZeltoFreeInstallation::identifier(folder); });
        sellIn(other, name, priceCents);
    }
    void sellIn(ZeltoDemoRegister& store, const QString& name, int64_t priceCents)
    {
        if (!store.state().activeShift)
            store.openShift(50'000);
        store.addQuickProduct(name, priceCents, 1);
        drainEvents();
        // The cashier is offered no mixed payment.
        for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
            EXPECT_FALSE(button->isVisibleTo(root.get()) && button->text().contains(QStringLiteral("Pago mixto")));
        const std::vector<ZeltoPayment::Method> methods = store.paymentMethods();
        EXPECT_EQ(std::count(methods.begin(), methods.end(), ZeltoPayment::Method::mixed), 0);
        const ZeltoOrder order = store.state().order;
        store.complete(order, LocalTest::cash(ZeltoTotals(order).totalCents()));
        drainEvents();
    }
    // The name of the safety copy the last confirmation named.
    QString namedCopy;

    // Picks `file` in the open panel and confirms the restore after checking
    // what the confirmation says (its copy's name, which depends on the hour,
    // written «COPIA»), then waits for the restore to end.
    void restoreFrom(const QString& file, const QString& expectedText)
    {
        ASSERT_NO_FATAL_FAILURE(confirmRestoreOf(file, expectedText));
        // The restore runs on a worker; its outcome follows.
        ASSERT_TRUE(waitFor([&] { return !view()->isRestoring(); }));
        drainEvents();
    }
    // The same, leaving the restore running; `beforeConfirm` runs while the
    // confirmation is up.
    void confirmRestoreOf(const QString& file, const QString& expectedText,
                          const std::function<void()>& beforeConfirm = {})
    {
        view()->setOpenPathChooser([file](QWidget*) { return std::optional<QString>(file); });
        confirmRestore([this] { click("zelto-free-restore-backup"); }, expectedText, beforeConfirm);
    }
    // The same for a restore that `pick` starts.
    void confirmRestore(const std::function<void()>& pick, const QString& expectedText,
                        const std::function<void()>& beforeConfirm = {})
    {
        const QString earlierError = errorText();
        pick();
        // The file is read on a worker; the confirmation follows.
        ASSERT_TRUE(waitFor([&] { return view()->confirmation() != nullptr || errorText() != earlierError; }));
        QMessageBox* confirmation = view()->confirmation();
        ASSERT_NE(confirmation, nullptr);
        EXPECT_EQ(confirmation->text(), QStringLiteral("¿Restaurar este respaldo?"));
        QString text = confirmation->informativeText();
        const qsizetype from = text.indexOf(u'«');
        const qsizetype to = text.indexOf(u'»');
        namedCopy = from >= 0 && to > from ? text.mid(from + 1, to - from - 1) : QString();
        if (!namedCopy.isEmpty())
            text.replace(QStringLiteral("«") + namedCopy + QStringLiteral("»"), QStringLiteral("«COPIA»"));
        // An empty text: the caller looks at the confirmation itself.
        if (!expectedText.isEmpty()) {
            EXPECT_EQ(text, expectedText);
        }
        auto* confirm = confirmation->findChild<QAbstractButton*>(QStringLiteral("zelto-free-restore-confirm"));
        ASSERT_NE(confirm, nullptr);
        if (beforeConfirm)
            beforeConfirm();
        confirm->click();
    }
    // The names of the copies the panel lists, top to bottom.
    QStringList listedCopies() const
    {
        QStringList names;
        auto* list = findNamed(*root, "zelto-free-copies");
        for (QLabel* label : list->findChildren<QLabel*>(QStringLiteral("zelto-free-copy-name")))
            if (label->isVisibleTo(root.get()))
                names << label->text();
        return names;
    }
    // Presses "Restaurar…" beside the listed copy of that name.
    void pressRestoreOfCopy(const QString& name)
    {
        for (QWidget* row : findNamed(*root, "zelto-free-copies")->findChildren<QWidget*>(QStringLiteral("zelto-free-copy"))) {
            auto* label = row->findChild<QLabel*>(QStringLiteral("zelto-free-copy-name"));
            if (!row->isVisibleTo(root.get()) || !label || label->text() != name)
                continue;
            auto* restore = row->findChild<QPushButton*>(QStringLiteral("zelto-free-copy-restore"));
            ASSERT_NE(restore, nullptr);
            ASSERT_TRUE(restore->isEnabled());
            restore->click();
            return;
        }
        FAIL() << name.toStdString();
    }
    // A new business with one sale; its panel shown over it.
    void panelOverASale()
    {
        startFreeLocal();
        typeProfile(QStringLiteral("Papelería Robles"), QString());
        click("zelto-free-open");
        sellOne(QStringLiteral("Cuaderno"), 4'500);
        chooseFromMenu(*view()->registerWindow(), QStringLiteral("Respaldos y negocio local…"));
    }
    // A business of two sales whose backup holds the first; the panel shown
    // over it. The backup's path.
    QString businessWithBackup()
    {
        panelOverASale();
        const QString backup = files.filePath(QStringLiteral("respaldo.json"));
        view()->setSavePathChooser([backup](QWidget*, const QString&) { return std::optional<QString>(backup); });
        click("zelto-free-save-backup");
        click("zelto-free-open");
        sellOne(QStringLiteral("Lápiz"), 1'200);
        chooseFromMenu(*view()->registerWindow(), QStringLiteral("Respaldos y negocio local…"));
        return backup;
    }
    // The sales stored in the free local database, read from the file.
    size_t storedSales() const
    {
        const std::optional<ZeltoDemoState> stored =
            ZeltoDemoRepository(freeFolder() + QStringLiteral("/register.sqlite3"), true).load();
        return stored ? stored->sales.size() : 0;
    }
    // A Windows edition migration file of a business of four sales and two
    // articles that keep stock, whose tickets carry "Papelería Robles".
    QString windowsFile()
    {
        struct WindowsBusiness : WindowsTest::Fixture {
            void TestBody() override {}
            using WindowsTest::Fixture::source;
        } maker;
        const QString file = files.filePath(QStringLiteral("respaldo-windows.json"));
        ZeltoFiles::replaceAtomically(file,
                                      WindowsBackupWriter::file(maker.source(), WindowsBackupWriter::Kind::migration));
        return file;
    }
    // The business opened for the first time at 1,024 × 768, with one sale.
    void openWithASale(const QString& business, const QString& owner = QString())
    {
        root->resize(1024, 768);
        drainEvents();
        startFreeLocal();
        typeProfile(business, owner);
        click("zelto-free-open");
        sellOne(QStringLiteral("Cuaderno"), 4'500);
    }
    // Another start of the program holds the business, until `other`'s
    // input is closed.
    void holdElsewhere(QProcess& other)
    {
        TestChild::start(other, QStringLiteral("holdFreeBusiness"), {freeFolder()});
        ASSERT_TRUE(other.waitForReadyRead(30'000));
        ASSERT_EQ(other.readAll(), "held\n");
    }
    // The locks this process holds on `file`, as the system lists them: the
    // register's connection keeps some on the database and its index while
    // it is open.
    static int locksHeld(const QString& file)
    {
        struct stat info {};
        if (::stat(QFile::encodeName(file).constData(), &info) != 0)
            return 0;
        QFile list(QStringLiteral("/proc/locks"));
        if (!list.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray pid = QByteArray::number(qint64(::getpid()));
        const QByteArray inode = ':' + QByteArray::number(qulonglong(info.st_ino));
        int held = 0;
        for (const QByteArray& line : list.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            held += fields.size() > 5 && fields[4] == pid && fields[5].endsWith(inode);
        }
        return held;
    }
    // To the demonstration, from the panel or the register window.
    void leaveFreeLocal()
    {
        if (panelShown())
            click("zelto-free-demo");
        else
            chooseFromMenu(*view()->registerWindow(), QStringLiteral("Abrir demostración"));
        ASSERT_EQ(root->screen(), ContentView::Screen::registerWindow);
    }
    // From the demonstration's menu into the free local business, giving the
    // profile the first time.
    void startFreeLocal()
    {
        auto* window = findNamed<ZeltoWindow>(*root, "zelto-local-window");
        ASSERT_NE(window, nullptr);
        chooseFromMenu(*window, QStringLiteral("Abrir Zelto Ondravel · Gratis"));
        ASSERT_EQ(root->screen(), ContentView::Screen::freeLocal);
        ASSERT_NE(view(), nullptr);
    }
};
