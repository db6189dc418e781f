#include "base/userprompt.h"

#include <QTest>

class tst_UserPrompt : public QObject
{
    Q_OBJECT
private slots:
    void handlerAnswersAndSeesTheRequest();
    void unattendedAnswers_data();
    void unattendedAnswers();
    void unattendedAsksNobody();
};

void tst_UserPrompt::handlerAnswersAndSeesTheRequest()
{
    QList<PromptRequest> seen;
    UserPrompt::setHandler([&seen](const PromptRequest &request) -> QVariant {
        seen.append(request);
        if (request.kind == PromptRequest::SaveFile)
            return QStringLiteral("/tmp/x.csd");
        return int(QMessageBox::No);
    });
    QCOMPARE(UserPrompt::question(nullptr, "Save?", "Save changes?"), QMessageBox::No);
    QCOMPARE(UserPrompt::getSaveFileName(nullptr, "Save As", "/tmp", "*.csd"),
             QStringLiteral("/tmp/x.csd"));
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0].kind, PromptRequest::Question);
    QCOMPARE(seen[0].text, QStringLiteral("Save changes?"));
    QCOMPARE(seen[1].filter, QStringLiteral("*.csd"));
    UserPrompt::setHandler({});
}

void tst_UserPrompt::unattendedAnswers_data()
{
    using B = QMessageBox;
    QTest::addColumn<B::StandardButtons>("buttons");
    QTest::addColumn<B::StandardButton>("defaultButton");
    QTest::addColumn<B::StandardButton>("expected");
    // clang-format off
    QTest::addRow("save question")   << (B::Yes | B::No | B::Cancel) << B::Yes     << B::Cancel;
    QTest::addRow("yes or no")       << (B::Yes | B::No)             << B::Yes     << B::No;
    QTest::addRow("open or cancel")  << (B::Open | B::Cancel)        << B::Open    << B::Cancel;
    QTest::addRow("save or discard") << (B::Save | B::Discard)       << B::Save    << B::NoButton;
    QTest::addRow("ok alone")        << B::StandardButtons(B::Ok)    << B::NoButton << B::Ok;
    QTest::addRow("retry or close")  << (B::Retry | B::Close)        << B::Retry   << B::Close;
    // clang-format on
}

void tst_UserPrompt::unattendedAnswers()
{
    QFETCH(QMessageBox::StandardButtons, buttons);
    QFETCH(QMessageBox::StandardButton, defaultButton);
    QFETCH(QMessageBox::StandardButton, expected);
    QCOMPARE(UserPrompt::dismissalAnswer(buttons), expected);
    int asked = 0;
    UserPrompt::setHandler([&asked](const PromptRequest &) -> QVariant {
        ++asked;
        return int(QMessageBox::Yes);
    });
    UserPrompt::setUnattended(true);
    QVERIFY(UserPrompt::isUnattended());
    QCOMPARE(UserPrompt::warning(nullptr, "Tonelith", "Sure?", buttons, defaultButton), expected);
    QCOMPARE(UserPrompt::question(nullptr, "Tonelith", "Sure?", buttons, defaultButton), expected);
    UserPrompt::setUnattended(false);
    QCOMPARE(asked, 0);
    QCOMPARE(UserPrompt::warning(nullptr, "Tonelith", "Sure?", buttons, defaultButton),
             QMessageBox::Yes);
    QCOMPARE(asked, 1);
    UserPrompt::setHandler({});
}

void tst_UserPrompt::unattendedAsksNobody()
{
    // Without a handler a real dialog would wait for an answer: none is shown.
    UserPrompt::setHandler({});
    UserPrompt::setUnattended(true);
    QCOMPARE(UserPrompt::getOpenFileName(nullptr, "Open", "/tmp"), QString());
    QCOMPARE(UserPrompt::getOpenFileNames(nullptr, "Open", "/tmp"), QStringList());
    QCOMPARE(UserPrompt::getSaveFileName(nullptr, "Save As", "/tmp", "*.csd"), QString());
    QCOMPARE(UserPrompt::getExistingDirectory(nullptr, "Folder", "/tmp"), QString());
    bool ok = true;
    QCOMPARE(UserPrompt::getDouble(nullptr, "Number", "Value", 2.5, 0, 10, 1, 1, &ok), 2.5);
    QVERIFY(!ok);
    QCOMPARE(UserPrompt::information(nullptr, "Record", "Recorded to audiofile x.wav"),
             QMessageBox::Ok);
    UserPrompt::setUnattended(false);
    QVERIFY(!UserPrompt::isUnattended());
}

QTEST_MAIN(tst_UserPrompt)
#include "tst_userprompt.moc"
