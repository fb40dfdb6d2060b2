// The page-margin check of the printing options; all values in inches.
#pragma once

#include "foundation/text/font_records.h"
#include "foundation/text/vstring.h"

class QString;

const unsigned kMarginLeft = 0;
const unsigned kMarginRight = 1;
const unsigned kMarginTop = 2;
const unsigned kMarginBottom = 3;

class VValidateMarginsBase {
public:
    virtual ~VValidateMarginsBase() = default;

    // False, computing nothing, when BeginValidation refuses.
    bool SetMargins(const VMarginData& margins, int value);
    // `corrected` receives the smallest margin the printer allows.
    bool ValidateMargin(unsigned which, double& corrected);
    // Off the page or overlapping.
    bool ValidateAll();
    VString GetErrorText() const { return errorText_; }

protected:
    virtual bool BeginValidation(int value) = 0;
    // Fills the paper size and the printer's minimum margins.
    virtual void LoadPageMetrics() = 0;

    VString errorText_;
    double paperHeight_ = 0;
    double paperWidth_ = 0;
    double minLeft_ = 0;
    double rightLimit_ = 0;
    double minTop_ = 0;
    double bottomLimit_ = 0;
    double printableLeft_ = 0;
    double printableRight_ = 0;
    double printableTop_ = 0;
    double printableBottom_ = 0;
};

// Over the shared printer.
class VValidateMargins : public VValidateMarginsBase {
protected:
    bool BeginValidation(int) override { return true; }
    void LoadPageMetrics() override;
};

// The four texts in the default locale's notation; unreadable ones are 0.
void ParseMarginTexts(VMarginData& out, const QString& left, const QString& right, const QString& top,
                      const QString& bottom);
