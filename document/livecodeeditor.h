#pragma once

#include <QWidget>

class DocumentView;
class OpEntryParser;
class QCheckBox;

/// The code pad: an editor view whose text is sent to the running performance, in Csound mode
/// as orchestra code or score events, in Python mode to the Python console.
class LiveCodeEditor : public QWidget
{
    Q_OBJECT
public:
    LiveCodeEditor(QWidget *parent, OpEntryParser *opcodes);
    ~LiveCodeEditor() override;

    /// The pad's editor view (the dock's focus proxy).
    DocumentView *getDocumentView() const { return m_view; }
    bool isCsdMode() const { return m_csdMode; }

public slots:
    /// Csound mode (true) or Python mode.
    void setCsdMode(bool csdMode);

signals:
    void evaluate(QString code);
    void enableCsdMode(bool csdMode);

private:
    DocumentView *m_view = nullptr;
    QCheckBox *m_modeBox = nullptr;
    bool m_csdMode = true;
};
