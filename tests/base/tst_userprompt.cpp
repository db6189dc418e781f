#include "base/userprompt.h"

#include <QTest>

class tst_UserPrompt : public QObject
{
    Q_OBJECT
private slots:
    void handlerAnswersAndSeesTheRequest();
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

QTEST_MAIN(tst_UserPrompt)
#include "tst_userprompt.moc"
