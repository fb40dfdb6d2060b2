/*
 * Binds a session's key map and three key options to a form. The constructor fills the check boxes
 * from the terminal settings and gives the editor panel a copy of the map, keymap_, to work on.
 * OnSetActive adjusts the boxes to the emulation, and UpdateData is the step that carries the
 * boxes and the copy back into the session.
 */
#include "options/session_options/mapped_keys_page.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

#include "config/keys/keymap.h"
#include "config/model/session_config.h"
#include "options/keymaps/keymap_editor_plugin.h"
#include "options/session_options/page_widgets.h"

SessionMappedKeysPage::SessionMappedKeysPage(SessionConfig* session)
{
    // The page takes its own reference, because OnSetActive and UpdateData use the session long
    // after the constructor has returned.
    session->AddRef();
    session_ = VUnknownPointer<SessionConfig>(session);
    setWindowTitle(tr("Mapped Keys:Mapped Keys"));
    setObjectName("SessionMappedKeysPage");

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* plugins = new QVBoxLayout;
    plugins->setObjectName("playoutPlugins");
    auto* focusFixer = NamedWidget<QWidget>("pFocusFixer", this);
    focusFixer->setFocusPolicy(Qt::TabFocus);
    focusFixer->hide();
    plugins->addWidget(focusFixer);
    TerminalConfig& t = session->GetTerminalConfig();
    // The panel is given a raw pointer to this copy, so the copy has to exist before the panel is
    // created.
    keymap_ = std::make_unique<Keymap>(t.m_keymap);
    // The session's key-map name names the built-in map its defaults are.
    panel_ = CreateKeymapEditorPlugin(false, t.m_keymapName.GetValue().GetString(), keymap_.get(), this);
    plugins->addWidget(panel_->GetWidget());
    column->addLayout(plugins);

    auto* other = NamedWidget<QGroupBox>("pgrbOtherMappings", this);
    other->setTitle(tr("Other mappings"));
    auto* otherColumn = new QVBoxLayout(other);
    backspaceSendsDelete_ = NamedWidget<QCheckBox>("pchkBackspaceSendsDelete", other);
    backspaceSendsDelete_->setText(tr("&Backspace sends delete"));
    deleteSendsBackspace_ = NamedWidget<QCheckBox>("pchkDeleteSendsBackspace", other);
    deleteSendsBackspace_->setText(tr("Delete &sends backspace"));
    otherColumn->addWidget(backspaceSendsDelete_);
    otherColumn->addWidget(deleteSendsBackspace_);
    column->addWidget(other);
    auto* cua = NamedWidget<QGroupBox>("pgrpCuaSettings", this);
    cua->setTitle(tr("CUA settings"));
    auto* cuaColumn = new QVBoxLayout(cua);
    useCua_ = NamedWidget<QCheckBox>("pchkUseCUA", cua);
    useCua_->setText(tr("&Use Windows copy and paste hotkeys"));
    cuaColumn->addWidget(useCua_);
    column->addWidget(cua);
    column->addStretch();

    backspaceSendsDelete_->setChecked(t.m_mapBackspace.GetValue());
    deleteSendsBackspace_->setChecked(t.m_mapDelete.GetValue());
    useCua_->setChecked(t.m_cuaCopyPaste.GetValue());
}

// Defined here, where Keymap is a complete type: the header only declares it, and unique_ptr could
// not delete it there.
SessionMappedKeysPage::~SessionMappedKeysPage() = default;

bool SessionMappedKeysPage::OnSetActive()
{
    // Read at each activation, so that a change of emulation since the page was built is seen. The
    // boxes are only greyed: they keep their check marks, and UpdateData stores those for TN3270
    // too.
    const bool tn3270 = session_->GetTerminalConfig().m_emulation.GetValue() == "TN3270";
    backspaceSendsDelete_->setEnabled(!tn3270);
    deleteSendsBackspace_->setEnabled(!tn3270);
    return VPropertyTreePage::OnSetActive();
}

bool SessionMappedKeysPage::UpdateData()
{
    TerminalConfig& t = session_->GetTerminalConfig();
    t.m_mapBackspace.SetValue(backspaceSendsDelete_->isChecked());
    t.m_mapDelete.SetValue(deleteSendsBackspace_->isChecked());
    t.m_cuaCopyPaste.SetValue(useCua_->isChecked());
    // An equal map is left alone. Otherwise the stored map is emptied first, since setting entries
    // alone would keep those the user removed: with A and B stored and only B left in the copy, A
    // would survive.
    if (!t.m_keymap.IsEqual(keymap_.get())) {
        // The qualified call runs Keymap's own RemoveAll, even where the type of m_keymap
        // overrides it.
        t.m_keymap.Keymap::RemoveAll();
        std::unique_ptr<KeymapEnumerator> entries = keymap_->CreateEnumerator();
        uint32_t key = 0;
        int32_t function = 0;
        VString argument, argument2;
        // An empty copy ends the loop at once and leaves the stored map empty.
        while (entries->Next(key, function, argument, argument2))
            t.m_keymap.SetEntry(key, function, argument.GetString(), argument2.GetString());
    }
    return true;
}
