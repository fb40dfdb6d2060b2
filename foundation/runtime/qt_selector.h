// The selector on Qt socket notifiers: readiness is reported on the main
// thread from inside the event loop. One per process, made before main().
#pragma once

#include <QObject>

#include "foundation/runtime/selector.h"
#include "foundation/base/unknown.h"
#include "foundation/containers/vmap.h"

class QSocketNotifier;

class QtSelector : public QObject, public VUnknown<ISelector> {
    Q_OBJECT
public:
    QtSelector();
    ~QtSelector() override;

    bool Register(int fd, ISelectable* selectable) override;
    void Unregister(int fd) override;
    void EnableWrite(int fd, bool on) override;
    void EnableRead(int fd, bool on) override;
    // The event loop drives the notifiers: always kRunFailed.
    int RunOnce() override { return kRunFailed; }
    void Stop() override {}

    struct Selectable {
        QSocketNotifier* readNotifier;
        QSocketNotifier* writeNotifier;
        VUnknownPointer<ISelectable> selectable;
        int pendingReads;
        // Re-notifications started and not yet delivered.
        int owedReads;
    };

public slots:
    void OnCanRead(int fd);
    void OnCanWrite(int fd);

protected:
    bool event(QEvent* e) override;

private:
    void Discard(Selectable* record);
    void DeliverOwedReads();

    VMap<int, Selectable*> m_registry;
    // One posted event delivers every owed re-notification of a pass, so
    // that a block read costs no timer or object of its own.
    bool m_deliveryPosted = false;
};

// The process-wide selector; never null, lives until the process exits.
QtSelector* GetQtSelector();

// Emits triggered() on request.
class QtSignalEmitter : public QObject {
    Q_OBJECT
public:
    explicit QtSignalEmitter(QObject* parent = nullptr) : QObject(parent) {}
    void Emit() { emit triggered(); }

signals:
    void triggered();
};
