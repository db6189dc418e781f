#pragma once

#include "widgets/vornplaceholder.h"

/// Oscilloscope of the engine's output audio (read from the run record's ring buffer).
/// Placeholder kind: keeps and writes back its own XML elements until its drawing is built.
class VornScope : public VornPlaceholder
{
    Q_OBJECT
public:
    explicit VornScope(QWidget *parent = nullptr);
    ~VornScope() override;

    /// Stores the run record whose audioOutputBuffer the traces read. GUI thread.
    void setUd(CsoundUserData *ud);
    /// Redraws from the ring buffer; the panel's refresh tick calls it under layoutMutex.
    void updateData();

protected:
    CsoundUserData *m_ud = nullptr;
};
