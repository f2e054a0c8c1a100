// The Windows control host: message boxes, forms as real windows built from
// their designs (the list view as an owner-data common-controls list), the
// modal loop with the dialog keys, and ADO data access.
#pragma once

#include <windows.h>

#include <exception>
#include <map>
#include <memory>
#include <string>

#include "host/control_host.h"
#include "platform/common/form_book.h"
#include "platform/win32/ado_data.h"
#include "platform/win32/owners.h"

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
  host::Form& SharedForm(std::string_view key,
                         const std::function<std::unique_ptr<host::Form>()>& make) override;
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
  OwnedWindow owner_;  // hidden: keeps owned forms out of the task bar
  // An error of an event handler, on its way out of the window procedure.
  std::exception_ptr pending_;
};

// The host application's name, the title of every message box.
const std::wstring& ApplicationName();

// Twips per pixel of the screen, horizontally and vertically.
float TwipsPerPixelX();
float TwipsPerPixelY();

}  // namespace win32
