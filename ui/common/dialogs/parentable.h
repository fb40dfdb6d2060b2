// The window on which an object that is not a widget shows its prompts.
#pragma once

class QWidget;

class IParentable {
public:
    virtual QWidget* GetParent() = 0;
    virtual void SetParent(QWidget* parent) = 0;

protected:
    ~IParentable() = default;
};

// A plain value: copies share the parent pointer.
class VParentable : public IParentable {
public:
    // The application's active window now (null when none is active).
    VParentable();
    VParentable(const VParentable& other) = default;
    VParentable& operator=(const VParentable& other) = default;
    virtual ~VParentable() = default;

    QWidget* GetParent() override { return parent_; }
    void SetParent(QWidget* parent) override { parent_ = parent; }

private:
    QWidget* parent_;
};
