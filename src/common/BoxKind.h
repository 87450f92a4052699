#pragma once

namespace sorvane::common {

// What a message box offers and how it was answered.
enum class BoxButtons { Ok, YesNoCancel, YesNo };
enum class BoxIcon { None, Hand, Question, Exclamation, Asterisk };
enum class BoxAnswer { Ok, Cancel, Yes, No };

// A box's kind: its buttons and its icon. A bare BoxButtons is a kind
// without an icon.
struct BoxKind {
  constexpr BoxKind(BoxButtons buttons = BoxButtons::Ok, BoxIcon icon = BoxIcon::None) : buttons(buttons), icon(icon) {}
  friend constexpr bool operator==(const BoxKind&, const BoxKind&) = default;

  BoxButtons buttons;
  BoxIcon icon;
};

// The answer of a box that nobody can answer: No to a Yes/No question,
// Cancel where the box offers it, OK otherwise.
constexpr BoxAnswer UnansweredAnswer(BoxKind kind) {
  switch (kind.buttons) {
    case BoxButtons::YesNoCancel:
      return BoxAnswer::Cancel;
    case BoxButtons::YesNo:
      return BoxAnswer::No;
    default:
      return BoxAnswer::Ok;
  }
}

}  // namespace sorvane::common
