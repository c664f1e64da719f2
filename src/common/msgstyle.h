#pragma once

// Message-box styles: 0 plain, 16 stop, 48 warning, 64 information,
// 36 Yes/No question; add 4096 for system modal.
namespace MsgStyle {
enum : int { Plain = 0, Stop = 16, Question = 36, Warning = 48, Information = 64, SystemModal = 4096 };
}
