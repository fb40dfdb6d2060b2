// What the transfer queue's dock window is to its view, toolkit aside.
#pragma once

class TransferQueueViewBase;

class TransferQueueFrameBase {
public:
    virtual ~TransferQueueFrameBase() = default;
    TransferQueueViewBase* GetViewBase() const { return m_view; }
    // Called once by the view.
    void SetView(TransferQueueViewBase* view) { m_view = view; }
    // The list's frame height, kept as its preferred height for the next start.
    virtual int GetHeight() = 0;

private:
    TransferQueueViewBase* m_view = nullptr;
};
