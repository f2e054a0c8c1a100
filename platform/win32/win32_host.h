// The Windows control host: one per user-interface thread, with message
// boxes, the forms' windows (form_window.h) loaded, shown modally with the
// dialog keys and unloaded, and ADO data access (ado_data.h).
#pragma once

#include <windows.h>

#include <exception>
#include <map>
#include <memory>
#include <string>

#include "host/control_host.h"
#include "platform/common/form_book.h"
#include "platform/win32/ado_data.h"
#include "platform/win32/unique_handle.h"

namespace win32 {

class FormWindow;

class Host : public host::ControlHost {
 public:
  // One host per user-interface thread, shared by every control on it and
  // kept while any of them lives.
  static std::shared_ptr<Host> ForThisThread();

  Host();
  ~Host() override;

  void MsgBox(const rt::Text& prompt, rt::Int16 style) override;
  host::Form& SharedForm(std::string_view key, const std::function<std::unique_ptr<host::Form>()>& make) override;
  void Load(host::Form& form) override;
  void Show(host::Form& form, rt::Int16 style) override;
  void Unload(host::Form& form) override;
  host::DataAccess& Data() override { return data_; }

  // The window of a loaded form, or null.
  HWND WindowOf(const host::Form& form) const;

 private:
  friend class FormWindow;
  HWND MessageOwner() const;

  AdoDataAccess data_;
  platform::FormBook<FormWindow> forms_;
  UniqueWindow owner_;  // hidden: keeps owned forms out of the task bar
  // An error of an event handler, on its way out of the window procedure.
  std::exception_ptr pending_;
};

}  // namespace win32
