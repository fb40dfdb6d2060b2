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
    };

    // One zero-interval re-notification owed to a descriptor.
    class ReadTimer : public QObject {
    public:
        ReadTimer(int fd, QtSelector* selector);

    protected:
        void timerEvent(QTimerEvent* e) override;

    private:
        int m_fd;
        int m_timerId;
        QtSelector* m_selector;
    };

public slots:
    void OnCanRead(int fd);
    void OnCanWrite(int fd);

private:
    void Discard(Selectable* record);

    VMap<int, Selectable*> m_registry;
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
