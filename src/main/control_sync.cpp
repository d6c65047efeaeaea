// Model to screen: every property change of a model control is carried over
// to its real control.
#include "main/wizard_window.h"

#include <commctrl.h>
#include <richedit.h>

#include <cstring>

namespace kw::win {

namespace {

// Multi-line edits need CR LF; the engine's texts may carry bare LF.
std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

struct StreamSource {
  const std::string* text;
  size_t offset;
};

DWORD CALLBACK StreamIn(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* done) {
  auto* source = reinterpret_cast<StreamSource*>(cookie);
  const size_t left = source->text->size() - source->offset;
  const size_t count = left < static_cast<size_t>(size) ? left : static_cast<size_t>(size);
  std::memcpy(buffer, source->text->data() + source->offset, count);
  source->offset += count;
  *done = static_cast<LONG>(count);
  return 0;
}

void SetRichText(HWND edit, const std::string& text) {
  // Rich text is streamed in as RTF; anything else is shown as plain text.
  const bool rtf = text.rfind("{\\rtf", 0) == 0;
  StreamSource source{&text, 0};
  EDITSTREAM stream{};
  stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
  stream.pfnCallback = StreamIn;
  ::SendMessageA(edit, EM_STREAMIN, rtf ? SF_RTF : SF_TEXT, reinterpret_cast<LPARAM>(&stream));
}

}  // namespace

void WizardWindow::Changed(Control& control, ControlProperty property) {
  Entry* entry = Find(control);
  if (entry == nullptr) return;
  const bool was = updating_;
  updating_ = true;
  if (property == ControlProperty::Visible && control.Visible() && !entry->created) {
    // Made now, with everything below it that is shown, from the model.
    CreateShownControls();
  } else {
    Apply(*entry, property);
  }
  updating_ = was;
}

void WizardWindow::Apply(Entry& entry, ControlProperty property) {
  Control& c = *entry.control;
  const HWND hwnd = entry.hwnd;
  if (c.Kind() == ControlKind::Image) {
    if (property == ControlProperty::Picture) LoadPicture(entry);
    if (property == ControlProperty::Picture || property == ControlProperty::Visible) RepaintUnder(entry);
    return;
  }
  if (hwnd == nullptr) return;
  switch (property) {
    case ControlProperty::Text:
      ApplyText(entry);
      break;
    case ControlProperty::Visible:
      ApplyVisible(entry);
      break;
    case ControlProperty::Enabled:
      ::EnableWindow(hwnd, c.Enabled());
      for (HWND radio : entry.radios) ::EnableWindow(radio, c.Enabled());
      break;
    case ControlProperty::Checked:
      if (c.Kind() == ControlKind::CheckBox) {
        ::SendMessageA(hwnd, BM_SETCHECK, c.Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
      }
      break;
    case ControlProperty::Items:
      ApplyItems(entry);
      break;
    case ControlProperty::ItemIndex:
      ApplyItemIndex(entry);
      break;
    case ControlProperty::Position:
      if (c.Kind() == ControlKind::ProgressBar) ::SendMessageA(hwnd, PBM_SETPOS, c.Position(), 0);
      break;
    case ControlProperty::Focus: {
      HWND target = hwnd;
      if (!entry.radios.empty()) {
        const int i = c.ItemIndex();
        target = entry.radios[i >= 0 && static_cast<size_t>(i) < entry.radios.size() ? i : 0];
      }
      if (hwnd != window_) lastFocus_ = target;
      // A window not shown yet gets its focus when it is shown: giving it
      // starts the input method for the window (under Wine also COM), work
      // that need not come before the window appears.
      if (::IsWindowVisible(window_)) ::SetFocus(target);
      break;
    }
    case ControlProperty::Font:
      if (&c == &form_.Form) {
        for (Entry& e : entries_) ApplyFont(e);
      } else {
        ApplyFont(entry);
      }
      break;
    case ControlProperty::Picture:
      break;
  }
}

void WizardWindow::ApplyText(Entry& entry) {
  const Control& c = *entry.control;
  const std::string& text = c.Text();
  switch (c.Kind()) {
    case ControlKind::Window:
    case ControlKind::Label:
    case ControlKind::Button:
    case ControlKind::CheckBox:
    case ControlKind::Edit:
    case ControlKind::ComboBox:
      ::SetWindowTextA(entry.hwnd, text.c_str());
      if (c.Kind() == ControlKind::Label) RepaintUnder(entry);
      break;
    case ControlKind::Memo:
      ::SetWindowTextA(entry.hwnd, WithCrLf(text).c_str());
      break;
    case ControlKind::RichEdit:
      SetRichText(entry.hwnd, text);
      break;
    case ControlKind::GroupBox:
    case ControlKind::RadioGroup:
      // The frame draws the caption; the container carries it too, for
      // tools that read the named control.
      ::SetWindowTextA(entry.frame, text.c_str());
      ::SetWindowTextA(entry.hwnd, text.c_str());
      break;
    case ControlKind::ComboList: {
      // A drop-down list can only show one of its items.
      const LRESULT found = ::SendMessageA(entry.hwnd, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(text.c_str()));
      ::SendMessageA(entry.hwnd, CB_SETCURSEL, text.empty() ? -1 : found, 0);
      break;
    }
    default:
      break;
  }
}

void WizardWindow::ApplyItems(Entry& entry) {
  const Control& c = *entry.control;
  const auto& items = c.Items();
  UINT count = 0, reset = 0, add = 0;
  switch (c.Kind()) {
    case ControlKind::ComboBox:
    case ControlKind::ComboList:
      count = CB_GETCOUNT, reset = CB_RESETCONTENT, add = CB_ADDSTRING;
      break;
    case ControlKind::ListBox:
      count = LB_GETCOUNT, reset = LB_RESETCONTENT, add = LB_ADDSTRING;
      break;
    case ControlKind::RadioGroup:
      for (size_t i = 0; i < entry.radios.size(); ++i) {
        ::SetWindowTextA(entry.radios[i], i < items.size() ? items[i].c_str() : "");
        ::ShowWindow(entry.radios[i], i < items.size() ? SW_SHOWNA : SW_HIDE);
      }
      ApplyItemIndex(entry);
      return;
    default:
      return;
  }
  // Lists mostly grow by one line (the log): append instead of refilling.
  const size_t shown = static_cast<size_t>(::SendMessageA(entry.hwnd, count, 0, 0));
  size_t from = 0;
  if (shown + 1 == items.size()) {
    from = shown;
  } else {
    ::SendMessageA(entry.hwnd, reset, 0, 0);
  }
  for (size_t i = from; i < items.size(); ++i) {
    ::SendMessageA(entry.hwnd, add, 0, reinterpret_cast<LPARAM>(items[i].c_str()));
  }
  ApplyItemIndex(entry);
}

void WizardWindow::ApplyItemIndex(Entry& entry) {
  const Control& c = *entry.control;
  switch (c.Kind()) {
    case ControlKind::ComboBox:
      ::SendMessageA(entry.hwnd, CB_SETCURSEL, c.ItemIndex(), 0);
      // Without a selection the edit part keeps the model's text.
      if (c.ItemIndex() < 0) ::SetWindowTextA(entry.hwnd, c.Text().c_str());
      break;
    case ControlKind::ComboList:
      ::SendMessageA(entry.hwnd, CB_SETCURSEL, c.ItemIndex(), 0);
      break;
    case ControlKind::ListBox:
      ::SendMessageA(entry.hwnd, LB_SETCURSEL, c.ItemIndex(), 0);
      break;
    case ControlKind::RadioGroup:
      for (size_t i = 0; i < entry.radios.size(); ++i) {
        ::SendMessageA(entry.radios[i], BM_SETCHECK, static_cast<int>(i) == c.ItemIndex() ? BST_CHECKED : BST_UNCHECKED,
                       0);
      }
      break;
    default:
      break;
  }
}

void WizardWindow::ApplyVisible(Entry& entry) {
  const Control& c = *entry.control;
  if (c.Kind() == ControlKind::ListBox) return;  // string lists stay hidden
  if (&c == &form_.Form) {
    if (!c.Visible() && form_.Closed()) {
      ::DestroyWindow(window_);
    } else {
      ::ShowWindow(window_, c.Visible() ? SW_SHOW : SW_HIDE);
    }
    return;
  }
  ::ShowWindow(entry.hwnd, c.Visible() ? SW_SHOWNA : SW_HIDE);
}

HFONT WizardWindow::FontFor(const Control& control) {
  // A control with the parent's font takes the nearest own font above it.
  const Control* owner = &control;
  while (owner->Font().parentFont && owner->Parent() != nullptr) owner = owner->Parent();
  if (owner->Font().parentFont && owner != &form_.Form) owner = &form_.Form;
  const FontSpec& wanted = owner->Font();
  const FontKey key{wanted.face, wanted.pointSize, wanted.bold, wanted.charset};
  GdiObject& font = fonts_[key];
  if (!font) {
    HDC screen = ::GetDC(nullptr);
    const int height = -::MulDiv(wanted.pointSize, ::GetDeviceCaps(screen, LOGPIXELSY), 72);
    ::ReleaseDC(nullptr, screen);
    font.Reset(::CreateFontA(height, 0, 0, 0, wanted.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                             static_cast<DWORD>(wanted.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, wanted.face.c_str()));
  }
  return static_cast<HFONT>(font.Get());
}

void WizardWindow::ApplyFont(Entry& entry) {
  if (entry.hwnd == nullptr) return;
  const WPARAM font = reinterpret_cast<WPARAM>(FontFor(*entry.control));
  ::SendMessageA(entry.hwnd, WM_SETFONT, font, TRUE);
  if (entry.frame != nullptr) ::SendMessageA(entry.frame, WM_SETFONT, font, TRUE);
  for (HWND radio : entry.radios) ::SendMessageA(radio, WM_SETFONT, font, TRUE);
}

void WizardWindow::LoadPicture(Entry& entry) {
  entry.picture.Reset();
  entry.pictureSize = SIZE{};
  const std::string& path = entry.control->Picture();
  if (path.empty()) return;
  // Kept as the file has it (a section of its own pixels), without a
  // conversion to the screen's format, which under Wine took longer than
  // the loading itself (the 154 KB wizard picture: 2.5 ms against 1.3 ms).
  entry.picture.Reset(
      ::LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  BITMAP info;
  if (entry.picture && ::GetObjectA(entry.picture.Get(), sizeof info, &info) == sizeof info) {
    entry.pictureSize = SIZE{info.bmWidth, info.bmHeight};
  } else {
    entry.picture.Reset();
  }
}

void WizardWindow::RepaintUnder(const Entry& entry) {
  // Images and see-through labels are painted by their parent.
  const Control& c = *entry.control;
  const HWND parent = ParentWindow(c);
  if (parent == nullptr) return;
  const Rect& b = c.Bounds();
  RECT area{b.x, b.y, b.x + b.width, b.y + b.height};
  ::RedrawWindow(parent, &area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void WizardWindow::MoveFocus(WPARAM which, LPARAM byHandle) {
  if (window_ == nullptr) return;
  HWND target = nullptr;
  if (LOWORD(byHandle) != 0) {
    target = reinterpret_cast<HWND>(which);
  } else {
    HWND focused = ::GetFocus();
    target = ::GetNextDlgTabItem(window_, ::IsChild(window_, focused) ? focused : nullptr, which != 0);
  }
  if (target != nullptr && ::IsChild(window_, target)) ::SetFocus(target);
}

}  // namespace kw::win
