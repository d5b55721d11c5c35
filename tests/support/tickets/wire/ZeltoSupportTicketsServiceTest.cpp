/*
 * Runs the client against a fake service that parses real requests, to show that searches and
 * uploads arrive with the meaning they had when they were sent.
 */
#include <gtest/gtest.h>

#include "support/tickets/wire/SupportServiceFixture.h"

TEST_F(SupportServiceTest, ASearchWithQueryPunctuationReachesTheServiceAsOneSearch)
{
    support.add("a&status=closed+#b");
    // If the `&` were sent bare, the search would break into a shorter `q` and a second status.
    support.add("otro").status = "closed";
    const auto found = ConnectedTest::await(client().tickets("a&status=closed+#b", std::nullopt));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].title, "a&status=closed+#b");
    const auto sent = service.requests("/api/support/tickets");
    ASSERT_EQ(sent.size(), 1);
    ASSERT_EQ(sent[0].query.size(), 2);
    EXPECT_EQ(sent[0].queryValue("q"), QString("a&status=closed+#b"));
    EXPECT_EQ(sent[0].queryValue("status"), QString("all"));
    // Form decoding reads a bare `+` as a space, so it has to be percent-encoded.
    EXPECT_FALSE(sent[0].target.contains('+'));
}

TEST_F(SupportServiceTest, AFileIsUploadedAsTheServiceReadsIt)
{
    const QString path = folder.path() + "/caja; \"1\".png";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x89PNG\r\n\x1A\n");
    file.close();
    const auto attachment = ConnectedTest::await(client().attach(QUrl::fromLocalFile(path)));
    ASSERT_EQ(support.uploads().size(), 1u);
    // The caller keeps the local name; the service gets the one without semicolon and quotes.
    EXPECT_EQ(attachment, (ZeltoSupportAttachment{support.uploads()[0].id, "caja; \"1\".png"}));
    EXPECT_EQ(support.uploads()[0].fileName, "caja 1.png");
    EXPECT_EQ(support.uploads()[0].contentType, "image/png");
    EXPECT_EQ(support.uploads()[0].data, QByteArray("\x89PNG\r\n\x1A\n"));
    ConnectedTest::await(client().remove(attachment));
    EXPECT_TRUE(support.uploads().empty());
    // The second removal must reach the service and bring back its 404.
    try {
        ConnectedTest::await(client().remove(attachment));
        FAIL() << "removed twice";
    } catch (const ZeltoConnectedError& error) {
        EXPECT_EQ(error, ZeltoConnectedError::status(404));
    }
}
