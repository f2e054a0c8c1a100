// The picker control: its settings, its column definitions, the pick cycle
// and the chosen row's texts.
#pragma once

#include "control/stored_properties.h"
#include "dialog/pick_failure.h"
#include "host/control_host.h"
#include "runtime/rt.h"
#include "runtime/export.h"

namespace control {

// The control's face as designed: a light-yellow surface with one label.
const host::FaceDesign& PikFaceDesign();

class PIK_API Pik : public host::ControlEvents {
 public:
  Pik(host::ControlHost& host, host::ControlSite& site);

  // ---- pick cycle
  void ActiveConnection(host::ConnectionRef AdoConnection);
  void AddHeader(rt::Int16 iCol, const rt::Text& sHeader, rt::Int16 iColWidth);
  rt::Boolean ShowPik();
  // The chosen row's text, where it is kept: a long value is not copied.
  const rt::Text& SelectedText(rt::Int16 iCol);
  rt::Boolean Cancel() const { return m_bCancel; }
  rt::Boolean EmptyList() const { return m_bEmptyList; }
  // Why the last cycle gave no row, or what failed on its way to one (a row
  // may still be chosen after a failure midway): the stage, the error's
  // number and text. Beside the messages the cycle shows; not automated.
  const dialog::PickFailure& LastFailure() const { return m_failure; }

  // ---- stored properties
  const rt::Text& PikTitle() const { return m_sPikTitle; }
  void PikTitle(const rt::Text& vNewValue);
  const rt::Text& PikSQL() const { return m_sPikSQL; }
  void PikSQL(const rt::Text& vNewValue);
  rt::Int16 PikHeight() const { return m_iPikHeight; }
  void PikHeight(rt::Int16 vNewValue);
  rt::Int16 PikWidth() const { return m_iPikWidth; }
  void PikWidth(rt::Int16 vNewValue);
  const rt::Text& Caption() const { return m_sFaceCaption; }
  void Caption(const rt::Text& vNewValue);

  // ---- stored properties by their table entry (control/stored_properties.h)
  rt::Variant StoredValue(StoredId id) const;
  // Runs the property's setter with the value converted to its type; the
  // conversion's error (13, 6) leaves the property as it was.
  void SetStoredValue(StoredId id, const rt::Variant& vNewValue);

  // ---- events raised by the container
  void ReadProperties(host::PropertyBag& PropBag) override;
  void WriteProperties(host::PropertyBag& PropBag) override;
  void Resize() override;

 private:
  struct Binding;
  static const Binding& BindingOf(StoredId id);
  // What reading the bag does with a value: the setter, or the value
  // stored as it stands.
  void LoadStoredValue(StoredId id, const rt::Variant& value);
  static rt::Int16 Clamped(StoredId id, rt::Int16 v);
  void FitToLabel(host::Face& face);
  void Initialize();

  host::ControlHost& host_;
  host::ControlSite& site_;

  rt::Text m_sPikSQL;
  rt::Text m_sFaceCaption;
  rt::Text m_sPikTitle;
  rt::DynArray<rt::Text> m_aSelText;
  rt::DynArray<rt::Text> m_aHeaderText;
  rt::DynArray<rt::Int16> m_aHeaderWidth;
  rt::Int16 m_iPikHeight = 0;
  rt::Int16 m_iPikWidth = 0;
  rt::Boolean m_bCancel = rt::False;
  rt::Boolean m_bHeadersAdded = rt::False;
  host::ConnectionRef m_oConn;
  rt::Boolean m_bEmptyList = rt::False;
  dialog::PickFailure m_failure;
};

}  // namespace control
