/*
 * Constructs the setup window model: each control member gets its name, kind, parent and bounds,
 * the controls are collected into all_, and then they are put into their designed starting state.
 * Pages P1 to P7 are panels inside Panel2 that share one rectangle below the 55-high banner
 * Image2. The button row sits below Bevel1 at y 314. SetView later attaches one view to every
 * control in all_.
 */
#include "form/form.h"

namespace kw {

namespace {
// Right edges are 178 + 308 = 486 and 40 + 420 = 460, both inside the 500-wide window.
constexpr int kColumnX = 178, kColumnWidth = 308;  // text column of the picture pages
constexpr int kSubX = 40, kSubWidth = 420;         // column of the inner sub-pages
}  // namespace

// Stringizes the member name, so each control's Name equals its member: KW_CONTROL(Edit1, Edit,
// &GroupBox1, 16, 22, 304, 21) becomes Edit1("Edit1", ControlKind::Edit, &GroupBox1, Rect{16, 22,
// 304, 21}).
#define KW_CONTROL(name, kind, parent, x, y, w, h) name(#name, ControlKind::kind, parent, Rect{x, y, w, h})

// The Control constructor only stores the parent pointer, so passing a sibling member's address
// here is enough. Form, ApplicationTitle and OpenDialog1 get no parent, so CanFocus on them checks
// only themselves.
TForm1::TForm1(Platform& platform)
    : os(platform),
      KW_CONTROL(Form, Window, nullptr, 0, 0, 500, 362),
      KW_CONTROL(ApplicationTitle, Window, nullptr, 0, 0, 0, 0),
      KW_CONTROL(Panel1, Panel, &Form, 0, 0, 500, 314),
      KW_CONTROL(Panel2, Panel, &Form, 0, 0, 500, 314),
      KW_CONTROL(Image1, Image, &Panel1, 0, 0, 500, 314),
      KW_CONTROL(Image2, Image, &Panel2, 0, 0, 498, 55),
      KW_CONTROL(Label1, Label, &Panel1, kColumnX, 18, kColumnWidth, 71),
      KW_CONTROL(Label2, Label, &Panel1, kColumnX, 88, kColumnWidth, 226),
      KW_CONTROL(ComboLng, ComboList, &Panel1, kColumnX, 110, kColumnWidth, 21),
      KW_CONTROL(CheckLaunchFile, CheckBox, &Panel1, kColumnX, 184, kColumnWidth, 17),
      KW_CONTROL(CheckViewReadme, CheckBox, &Panel1, kColumnX, 208, kColumnWidth, 17),
      KW_CONTROL(CheckCustomRun, CheckBox, &Panel1, kColumnX, 232, kColumnWidth, 17),
      KW_CONTROL(RadioGroup1, RadioGroup, &Panel1, kColumnX, 184, kColumnWidth, 73),
      KW_CONTROL(Text1, Label, &Panel2, 24, 5, 440, 16),
      KW_CONTROL(Text2, Label, &Panel2, 40, 26, 440, 28),
      KW_CONTROL(P1, Panel, &Panel2, 0, 65, 500, 240),
      KW_CONTROL(P2, Panel, &Panel2, 0, 65, 500, 240),
      KW_CONTROL(P3, Panel, &Panel2, 0, 65, 500, 240),
      KW_CONTROL(P4, Panel, &Panel2, 0, 65, 500, 240),
      KW_CONTROL(P5, Panel, &Panel2, 0, 65, 500, 240),
      KW_CONTROL(P6, Panel, &Panel2, 0, 65, 500, 240),
      KW_CONTROL(P7, Panel, &Panel2, 0, 65, 500, 240),
      KW_CONTROL(Label4, Label, &P1, kSubX, 8, kSubWidth, 28),
      KW_CONTROL(RichEdit1, RichEdit, &P1, kSubX, 40, kSubWidth, 161),
      KW_CONTROL(Label11, Label, &P1, kSubX, 210, kSubWidth, 17),
      KW_CONTROL(CheckBox1, CheckBox, &P1, kSubX, 210, kSubWidth, 17),
      KW_CONTROL(Label18, Label, &P2, kSubX, 8, kSubWidth, 28),
      KW_CONTROL(RichEdit2, RichEdit, &P2, kSubX, 40, kSubWidth, 193),
      KW_CONTROL(Label5, Label, &P3, kSubX, 8, kSubWidth, 28),
      KW_CONTROL(LUser, Label, &P3, kSubX, 48, kSubWidth, 14),
      KW_CONTROL(EUser, Edit, &P3, kSubX, 64, kSubWidth, 21),
      KW_CONTROL(LCompany, Label, &P3, kSubX, 96, kSubWidth, 14),
      KW_CONTROL(ECompany, Edit, &P3, kSubX, 112, kSubWidth, 21),
      KW_CONTROL(LCustomInfo, Label, &P3, kSubX, 144, kSubWidth, 14),
      KW_CONTROL(ECustomInfo, Edit, &P3, kSubX, 160, kSubWidth, 21),
      KW_CONTROL(Image5, Image, &P4, kSubX, 8, 37, 37),
      KW_CONTROL(Label10, Label, &P4, kSubX + 48, 8, kSubWidth - 48, 37),
      KW_CONTROL(Label6, Label, &P4, kSubX, 56, kSubWidth, 28),
      KW_CONTROL(GroupBox1, GroupBox, &P4, kSubX, 92, kSubWidth, 56),
      KW_CONTROL(Edit1, Edit, &GroupBox1, 16, 22, 304, 21),
      KW_CONTROL(Button4, Button, &GroupBox1, 328, 21, 75, 23),
      KW_CONTROL(LSpaceRequired, Label, &P4, kSubX, 180, kSubWidth, 14),
      KW_CONTROL(LSpaceFree, Label, &P4, kSubX, 200, kSubWidth, 14),
      KW_CONTROL(Image3, Image, &P5, kSubX, 8, 45, 39),
      KW_CONTROL(Label3, Label, &P5, kSubX + 56, 8, kSubWidth - 56, 39),
      KW_CONTROL(ComboBox1, ComboBox, &P5, kSubX, 56, kSubWidth, 21),
      KW_CONTROL(CheckBox2, CheckBox, &P5, kSubX, 88, kSubWidth, 17),
      KW_CONTROL(CheckDesktop, CheckBox, &P5, kSubX, 112, kSubWidth, 17),
      KW_CONTROL(CheckQuick, CheckBox, &P5, kSubX, 136, kSubWidth, 17),
      KW_CONTROL(CheckAssociate, CheckBox, &P5, kSubX, 160, kSubWidth, 17),
      KW_CONTROL(Label7, Label, &P6, kSubX, 8, kSubWidth, 49),
      KW_CONTROL(Memo1, Memo, &P6, kSubX, 60, kSubWidth, 169),
      KW_CONTROL(LTask, Label, &P7, kSubX, 16, kSubWidth, 16),
      KW_CONTROL(LFile, Label, &P7, kSubX, 40, kSubWidth, 16),
      KW_CONTROL(ProgressBar1, ProgressBar, &P7, kSubX, 64, kSubWidth, 17),
      KW_CONTROL(Bevel1, Bevel, &Form, 0, 314, 500, 2),
      KW_CONTROL(BtnBack, Button, &Form, 256, 328, 75, 23),
      KW_CONTROL(BtnNext, Button, &Form, 331, 328, 75, 23),
      KW_CONTROL(BtnCancel, Button, &Form, 415, 328, 75, 23),
      KW_CONTROL(ListBox1, ListBox, &Form, 0, 0, 0, 0),
      KW_CONTROL(LogList, ListBox, &Form, 0, 0, 0, 0),
      KW_CONTROL(OpenDialog1, Window, nullptr, 0, 0, 0, 0) {
  // ApplicationTitle and OpenDialog1 are not in this list, so AllControls and SetView do not reach
  // them.
  all_ = {&Form, &Panel1, &Panel2, &Image1, &Image2, &Label1, &Label2, &ComboLng,
          &CheckLaunchFile, &CheckViewReadme, &CheckCustomRun, &RadioGroup1, &Text1, &Text2,
          &P1, &P2, &P3, &P4, &P5, &P6, &P7, &Label4, &RichEdit1, &Label11, &CheckBox1,
          &Label18, &RichEdit2, &Label5, &LUser, &EUser, &LCompany, &ECompany, &LCustomInfo,
          &ECustomInfo, &Image5, &Label10, &Label6, &GroupBox1, &Edit1, &Button4,
          &LSpaceRequired, &LSpaceFree, &Image3, &Label3, &ComboBox1, &CheckBox2,
          &CheckDesktop, &CheckQuick, &CheckAssociate, &Label7, &Memo1, &LTask, &LFile,
          &ProgressBar1, &Bevel1, &BtnBack, &BtnNext, &BtnCancel, &ListBox1, &LogList};

  // Initial state of the designed window: the pages are shown by the wizard,
  // hidden parts stay hidden until a page needs them.
  Form.SetText("Setup");
  // No view is attached yet (view_ starts null), so these changes notify nobody. A view attached
  // later learns them only by reading the controls.
  for (Control* c : {&Panel1, &Panel2, &P1, &P2, &P3, &P4, &P5, &P6, &P7, &ComboLng,
                     &CheckLaunchFile, &CheckViewReadme, &CheckCustomRun, &RadioGroup1,
                     &BtnBack, &ListBox1, &LogList, &CheckDesktop, &CheckQuick, &CheckAssociate}) {
    c->SetVisible(false);
  }
  // Label1 gets a 10-point bold face with parentFont off. Text1 below keeps the default 8 points
  // but is bold.
  FontSpec heading;
  heading.pointSize = 10;
  heading.bold = true;
  heading.parentFont = false;
  Label1.SetFont(heading);
  FontSpec title;
  title.bold = true;
  title.parentFont = false;
  Text1.SetFont(title);
  // Two empty items with the first one selected; because this is a RadioGroup, SetItemIndex leaves
  // its text untouched.
  RadioGroup1.SetItems({"", ""});
  RadioGroup1.SetItemIndex(0);
}

#undef KW_CONTROL

// Replaces whatever view each listed control had; passing nullptr detaches them all.
void TForm1::SetView(IControlView* view) {
  for (Control* c : all_) c->SetView(view);
}

}  // namespace kw
