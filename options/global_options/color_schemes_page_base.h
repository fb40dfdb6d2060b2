// The logic of the global Color Schemes page: a copy of the scheme list
// that Edit, New and Delete change, written to the store with force when
// the page is left after a change; and the two window transparencies.
#pragma once

#include <cstdint>

#include "config/model/color_scheme_list.h"
#include "foundation/text/vstring.h"
#include "widgets/property_tree/property_tree_page.h"

class GlobalConfig;

class GlobalColorSchemesPageBase : public VPropertyTreePage {
    Q_OBJECT
public:
    GlobalColorSchemesPageBase(GlobalConfig& config, int32_t blinkInterval);

    // The position of the scheme of exactly that name; 0 for none.
    int FindSchemeIndex(const char* name) const;
    const ProfileColorSchemeList& Schemes() const { return schemes_; }
    bool IsListModified() const { return modified_; }

    // The transparencies: the stored values, then the flag the first move
    // below opaque sets (never cleared here).
    void WriteTransparency(int active, int inactive);
    // The list into the configuration and the store, when it was changed.
    void WriteSchemes();

public slots:
    void OnSelchangeSchemesList();
    void OnEditScheme();
    void OnNewScheme();
    void OnDeleteScheme();

protected:
    virtual void AddSchemeItem(const QString& name) = 0;
    virtual QString GetSelectedSchemeName() const = 0;
    virtual void RemoveSelectedItem() = 0;
    virtual void SetCurrentRow(int row) = 0;
    virtual void EnableDeleteButton(bool enable) = 0;
    virtual void EnableEditButton(bool enable) = 0;
    virtual bool IsEditEnabled() const = 0;

    GlobalConfig& Config() { return config_; }

private:
    GlobalConfig& config_;
    bool modified_ = false;
    int32_t blinkInterval_;
    ProfileColorSchemeList schemes_;
};
