/*
 * Exercises a colour button through its public calls and compares the stored colour, the painted
 * icon and the enabled state after each step. Every test gets a fresh parent and button from
 * init() and loses both in cleanup(), so no colour or disabled flag carries over. The dialog tests
 * queue their answers before opening the modal dialog, because the opening call returns only once
 * the dialog has closed.
 */
#include "widgets/selectcolorbutton.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// The colour the swatch shows: the middle of the icon.
QColor swatch(const SelectColorButton &button)
{
    // A button that was never given a colour has no icon to sample. An invalid colour then fails a
    // comparison with a real one instead of reading outside an empty image.
    if (button.icon().isNull())
        return QColor();
    return button.icon().pixmap(64, 64).toImage().pixelColor(32, 32);
}

// The tests expect this exact grey from a disabled button, whatever colour it stores.
const QColor Grey(128, 128, 128);

} // namespace

class tst_SelectColorButton : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void invalidAfterConstruction();
    void setColorPaints();
    void disabledShowsGreyKeepsColour();
    void setColorWhileDisabled();
    void followsParent();
    void enableInsideDisabledParentStaysGrey();
    void chooseColour();
    void cancelKeepsColour();

private:
    std::unique_ptr<QWidget> m_parent;
    // Not owned here: the parent widget deletes it.
    SelectColorButton *m_button = nullptr;
};

void tst_SelectColorButton::init()
{
    m_parent = std::make_unique<QWidget>();
    auto *layout = new QHBoxLayout(m_parent.get());
    m_button = new SelectColorButton(m_parent.get());
    layout->addWidget(m_button);
}

void tst_SelectColorButton::cleanup()
{
    // Deletes the button along with its parent, so the raw pointer is cleared straight after.
    m_parent.reset();
    m_button = nullptr;
}

void tst_SelectColorButton::invalidAfterConstruction()
{
    QVERIFY(!m_button->getColor().isValid());
    QVERIFY(m_button->icon().isNull());
    QCOMPARE(m_button->parentWidget(), m_parent.get());
}

void tst_SelectColorButton::setColorPaints()
{
    m_button->setColor(QColor(10, 200, 30));
    QCOMPARE(m_button->getColor(), QColor(10, 200, 30));
    QCOMPARE(swatch(*m_button), QColor(10, 200, 30));
    QCOMPARE(m_button->palette().color(QPalette::Button), QColor(10, 200, 30));
    QCOMPARE(m_button->icon().availableSizes().value(0), QSize(64, 64));
}

void tst_SelectColorButton::disabledShowsGreyKeepsColour()
{
    m_button->setColor(QColor(10, 200, 30));
    m_button->setEnabled(false);
    QCOMPARE(swatch(*m_button), Grey);
    QCOMPARE(m_button->getColor(), QColor(10, 200, 30));
    m_button->setEnabled(true);
    QCOMPARE(swatch(*m_button), QColor(10, 200, 30));
}

void tst_SelectColorButton::setColorWhileDisabled()
{
    m_button->setColor(QColor(1, 2, 3));
    m_button->setEnabled(false);
    m_button->setColor(QColor(200, 100, 50));
    QCOMPARE(swatch(*m_button), Grey); // stored, not painted
    m_button->setEnabled(true);
    QCOMPARE(swatch(*m_button), QColor(200, 100, 50));
}

// Disabling the parent greys the swatch; enabling the parent brings the button back, enabled
// and coloured (the button never pins its own disabled flag).
void tst_SelectColorButton::followsParent()
{
    m_button->setColor(QColor(10, 200, 30));
    m_parent->setEnabled(false);
    QVERIFY(!m_button->isEnabled());
    QCOMPARE(swatch(*m_button), Grey);
    QCOMPARE(m_button->getColor(), QColor(10, 200, 30));
    // Qt sets this attribute on a widget disabled by its own setEnabled(false). Were it set here,
    // enabling the parent would leave the button disabled.
    QVERIFY(!m_button->testAttribute(Qt::WA_ForceDisabled)); // not disabled on its own
    m_parent->setEnabled(true);
    QVERIFY(m_button->isEnabled());
    QCOMPARE(swatch(*m_button), QColor(10, 200, 30));
    // Several rounds leave it the same.
    for (int i = 0; i < 3; ++i) {
        m_parent->setEnabled(false);
        m_parent->setEnabled(true);
    }
    QVERIFY(m_button->isEnabled());
    QCOMPARE(swatch(*m_button), QColor(10, 200, 30));
}

void tst_SelectColorButton::enableInsideDisabledParentStaysGrey()
{
    m_button->setColor(QColor(10, 200, 30));
    m_parent->setEnabled(false);
    // Qt keeps a child disabled while its parent is, so this call must not bring the colour back
    // early.
    m_button->setEnabled(true);
    QVERIFY(!m_button->isEnabled());
    QCOMPARE(swatch(*m_button), Grey);
    m_parent->setEnabled(true);
    QCOMPARE(swatch(*m_button), QColor(10, 200, 30));
}

void tst_SelectColorButton::chooseColour()
{
    m_button->setColor(QColor(1, 2, 3));
    // click() blocks inside the dialog, so the answer is queued first and runs from the dialog's
    // own event loop.
    QTimer::singleShot(0, m_button, [] {
        QTRY_VERIFY(qobject_cast<QColorDialog *>(QApplication::activeModalWidget()));
        auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
        // The dialog must open on the stored colour.
        QCOMPARE(dialog->currentColor(), QColor(1, 2, 3));
        dialog->setCurrentColor(QColor(90, 80, 70));
        dialog->accept();
    });
    m_button->click();
    QCOMPARE(m_button->getColor(), QColor(90, 80, 70));
    QCOMPARE(swatch(*m_button), QColor(90, 80, 70));
}

void tst_SelectColorButton::cancelKeepsColour()
{
    m_button->setColor(QColor(1, 2, 3));
    QTimer::singleShot(0, m_button, [] {
        QTRY_VERIFY(qobject_cast<QColorDialog *>(QApplication::activeModalWidget()));
        auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
        // A colour is picked before rejecting, so the test would notice if the choice leaked into
        // the button.
        dialog->setCurrentColor(QColor(90, 80, 70));
        dialog->reject();
    });
    m_button->selectColor();
    QCOMPARE(m_button->getColor(), QColor(1, 2, 3));
    QCOMPARE(swatch(*m_button), QColor(1, 2, 3));
}

// The moc file is included because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(tst_SelectColorButton)
#include "tst_selectcolorbutton.moc"
