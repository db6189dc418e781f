#pragma once

#include "widgets/vornwidget.h"

#include <QStringList>

class QComboBox;
class QLineEdit;

/// Drop-down menu ("BSBDropdown"): sends the index of the chosen item (0 for the first). Each
/// item also carries a number and a text, which are kept and saved but never sent.
///
/// Threads: only the base's setValue runs on the performance thread (it stores the index and
/// flags); everything that touches the items runs on the GUI thread.
class VornComboBox : public VornWidget
{
    Q_OBJECT
public:
    explicit VornComboBox(QWidget *parent = nullptr);
    ~VornComboBox() override;

    /// A controller value 0..127 swept across the items; the index is sent every time.
    void setMidiValue(int value) override;
    bool acceptsMidi() override;
    /// True: the base class's stored numbers, unbounded.
    bool hasPlainValues() const override;
    QString getWidgetLine() override;
    QString getCabbageLine() override;
    QString getQml() override;
    QString getWidgetXmlText() override;
    QString getWidgetType() override;
    /// Selects the item of the stored index (none when outside the items) without sending.
    void refreshWidget() override;
    void applyInternalProperties() override;
    void createPropertiesDialog() override;
    void applyProperties() override;

    /// Appends an item; the first item of an empty menu becomes selected, silently.
    void addItem(QString name, double value, QString stringValue);
    /// Replaces the items by the pieces of a comma-separated text, numbered 0, 1, 2 ...; the
    /// items' text values stay with their positions.
    void setText(QString text);
    /// The item names joined with ",".
    QString itemList() const;
    /// The number of items.
    int count() const;

private slots:
    void indexChanged(int value);

private:
    // Selects the item of the stored index in the inner control, silently. GUI thread.
    void showValue();

    QComboBox *m_comboBox;
    QStringList stringValues;
    QLineEdit *itemsLineEdit = nullptr;
};
