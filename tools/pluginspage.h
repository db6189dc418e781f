#pragma once

#include <QString>
#include <QWizardPage>

#include <memory>

class QEvent;

namespace Ui {
class PluginsPage;
}

/// A wizard page listing the Csound opcode plug-ins ("*.dylib") of the opcode folder, all
/// selected at first; the page's property "plugins" (a string list) holds the selected file
/// names. It reads the wizard fields "libDir", "useDoubles" and "opcodeDir", so its listing
/// reflects them only once the page belongs to a wizard. The wizard does not show it yet.
/// GUI thread only.
class PluginsPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit PluginsPage(QWidget *parent = nullptr, QString opcodeDir = QString());
    ~PluginsPage() override;

public slots:
    void selectAll();
    void selectNone();
    /// Deselects the FLTK plug-ins: the names beginning with "libwidgets", "libvirtual" or
    /// "libfluidOpcodes" (case-sensitive). Selects nothing.
    void deselectFltk();
    /// Lists the opcode folder anew: the framework's folder under "libDir" when it exists,
    /// else "opcodeDir" when set, and selects every entry.
    void updateOpcodeDir();
    QString getOpcodeDir();

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void selectionChanged();

private:
    std::unique_ptr<Ui::PluginsPage> m_ui;
    QString m_opcodeDir;
};
