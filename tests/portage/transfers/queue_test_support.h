// What the transfer queue tests share: the application half that counts
// busy transfers and sounds, and a main window with the queue's dock.
#pragma once

#include <QHeaderView>
#include <QMainWindow>

#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/dispatcher.h"
#include "portage/core/gui_app_base.h"
#include "portage/transfers/transfer_queue_frame.h"
#include "portage/transfers/transfer_queue_item.h"
#include "portage/transfers/transfer_queue_view.h"
#include "widgets/widget_test_support.h"

namespace twtest {

class QueueApp : public GuiAppBase {
public:
    std::vector<int> sounds;
    void PlayEventSound(int kind) override { sounds.push_back(kind); }
};

// The main window with the queue docked at the bottom, as the program
// builds it.
struct QueueWindow {
    explicit QueueWindow(GuiAppBase* app) : frame(new TransferQueueFrame(&main, app))
    {
        frame->Initialize();
        main.addDockWidget(Qt::BottomDockWidgetArea, frame);
        main.resize(900, 400);
    }
    TransferQueueView* view() const { return frame->GetView(); }
    // The column titles from left to right as shown.
    std::vector<std::string> Titles() const
    {
        std::vector<std::string> titles;
        QHeaderView* header = view()->header();
        for (int visual = 0; visual < header->count(); ++visual)
            titles.push_back(view()
                                 ->model()
                                 ->headerData(header->logicalIndex(visual), Qt::Horizontal)
                                 .toString()
                                 .toStdString());
        return titles;
    }
    int Width(const std::string& title) const
    {
        QHeaderView* header = view()->header();
        for (int logical = 0; logical < header->count(); ++logical)
            if (view()->model()->headerData(logical, Qt::Horizontal).toString().toStdString() == title)
                return header->sectionSize(logical);
        return -1;
    }
    // The text of the row's cell under the column of that title.
    std::string Cell(int row, const std::string& title) const
    {
        for (int logical = 0; logical < view()->header()->count(); ++logical)
            if (view()->model()->headerData(logical, Qt::Horizontal).toString().toStdString() == title)
                return view()->model()->index(row, logical).data().toString().toStdString();
        return "<no column " + title + ">";
    }
    int Rows() const { return view()->model()->rowCount(); }
    TransferQueueItem* Item(int row) const { return view()->GetItems(false).at(size_t(row)); }

    QMainWindow main;
    TransferQueueFrame* frame;
};

}  // namespace twtest
