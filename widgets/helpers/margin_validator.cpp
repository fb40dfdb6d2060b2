#include "widgets/helpers/margin_validator.h"

#include <QLocale>
#include <QPageLayout>
#include <QPrinter>

#include "foundation/reports/report_message.h"
#include "widgets/environment/number_texts.h"
#include "widgets/helpers/shared_printer.h"
#include "widgets/helpers/string_bridges.h"

namespace {

const uint32_t kMessageMinimum[] = {0x61330010, 0x61330011, 0x61330012, 0x61330013};
const uint32_t kMessageOffPage = 0x61330014;

VString MessageText(uint32_t code, const VString* argument)
{
    VReportMessageParams message(code);
    if (argument != nullptr)
        message.AddArgument(argument->GetString());
    return VString(message.GetOneLineTextTrimmed());
}

double Thousandths(double value)
{
    RoundToThousandths(value);
    return value;
}

}  // namespace

bool VValidateMarginsBase::SetMargins(const VMarginData& margins, int value)
{
    if (!BeginValidation(value))
        return false;
    LoadPageMetrics();
    printableLeft_ = margins.left - minLeft_;
    printableRight_ = paperWidth_ - margins.right - minLeft_;
    printableTop_ = margins.top - minTop_;
    printableBottom_ = paperHeight_ - margins.bottom - minTop_;
    return true;
}

bool VValidateMarginsBase::ValidateMargin(unsigned which, double& corrected)
{
    errorText_.Empty();
    bool failed = false;
    switch (which) {
    case kMarginLeft:
        failed = printableLeft_ < 0;
        corrected = minLeft_;
        break;
    case kMarginRight:
        failed = printableRight_ + minLeft_ > rightLimit_;
        corrected = paperWidth_ - rightLimit_;
        break;
    case kMarginTop:
        failed = printableTop_ < 0;
        corrected = minTop_;
        break;
    case kMarginBottom:
        failed = minTop_ + printableBottom_ > bottomLimit_;
        corrected = paperHeight_ - bottomLimit_;
        break;
    default:
        return true;
    }
    if (!failed)
        return true;
    VString value;
    AssignVStringFromQString(value, QLocale().toString(Thousandths(corrected), 'g', 6));
    errorText_ = MessageText(kMessageMinimum[which], &value);
    return false;
}

bool VValidateMarginsBase::ValidateAll()
{
    errorText_.Empty();
    if (printableLeft_ >= paperWidth_ || paperWidth_ - printableRight_ < 0 ||
        printableTop_ > paperHeight_ || paperHeight_ - printableBottom_ < 0 ||
        printableLeft_ > printableRight_ || printableTop_ > printableBottom_) {
        errorText_ = MessageText(kMessageOffPage, nullptr);
        return false;
    }
    return true;
}

void VValidateMargins::LoadPageMetrics()
{
    QPageLayout layout = SharedPrinter()->pageLayout();
    QMarginsF margins = layout.margins(QPageLayout::Inch);
    QRectF paper = layout.fullRect(QPageLayout::Inch);
    minLeft_ = Thousandths(margins.left());
    minTop_ = Thousandths(margins.top());
    double minRight = Thousandths(margins.right());
    double minBottom = Thousandths(margins.bottom());
    paperWidth_ = Thousandths(paper.width());
    paperHeight_ = Thousandths(paper.height());
    rightLimit_ = paperWidth_ - minRight;
    bottomLimit_ = paperHeight_ - minBottom;
}

void ParseMarginTexts(VMarginData& out, const QString& left, const QString& right, const QString& top,
                      const QString& bottom)
{
    // The user's locale: the system's unless the program set another.
    QLocale locale;
    out.left = locale.toDouble(left);
    out.right = locale.toDouble(right);
    out.top = locale.toDouble(top);
    out.bottom = locale.toDouble(bottom);
}
