/*
 * Turns the mover's status into what the dialog shows, without touching a window. MoverDialogView
 * picks the message by MoverState and, for a failure, adds the text that MoveErrorText has for
 * MoverError. StartMoveAction maps the same state numbers to what the start button does, so its
 * cases and the captions chosen in MoverDialogView have to change together. Nothing is kept
 * between calls: each result depends on the arguments alone.
 */
#include "tools/remover/mover_dialog.h"

namespace tools {

const wchar_t* const kNoDataDriveText =
    L"There is no other fixed disk with the Ntfs file system on this PC, so the program cannot be moved from "
    L"(C:): a move needs a second fixed Ntfs disk, and the program goes to the folder \"TUninstaller Programs\" in "
    L"its root.\r\n\r\nNothing has been changed. Add or format a fixed disk with Ntfs, then try again.";

namespace {

// Replaces the first "%S" only and does not scan the inserted value, so a path that itself
// contains "%S" is shown as it is. Text without the mark comes back unchanged.
std::wstring Fill(std::wstring text, const std::wstring& value) {
  const size_t at = text.find(L"%S");
  if (at != std::wstring::npos) text.replace(at, 2, value);
  return text;
}

std::wstring ErrorLines(const TMoverStatus& s) {
  std::wstring text = MoveErrorMessage(s.MoverError, s.MoveBack, s.CurrentMoveText);
  // The dialog has no button to answer this question with.
  const size_t question = text.find(L"\r\n\r\nWould you like");
  // Only the text of code 1 ends in this question. The cut starts at the blank line before it, so
  // no empty lines are left behind.
  if (question != std::wstring::npos) text.erase(question);
  return L"\r\n\r\nError Messages: \r\n\r\n" + text;
}

// What the operation ended on: the cause beyond the error's text, and
// where the program is now, so the user knows nothing is lost.
std::wstring OutcomeLines(const TMoverStatus& s) {
  // Each part is added only when it is set, so an error without detail or place adds nothing.
  std::wstring lines;
  if (!s.FailureDetail.empty()) lines += L"\r\n(" + s.FailureDetail + L")";
  if (!s.ProgramPlace.empty()) lines += L"\r\n\r\nThe program is still in: " + s.ProgramPlace;
  return lines;
}

}  // namespace

// What currentMoveText must hold depends on the code: the file in use for 4, the destination
// folder for 7, the disk for kMoveErrorNoJunction and kMoveErrorDiskFull. The other codes ignore
// it.
std::wstring MoveErrorText(int32_t code, bool moveBack, const std::wstring& currentMoveText) {
  std::wstring text, caption;
  switch (code) {
    case 1:
      text =
          L"There are no disks with Ntfs Filesystem format on your PC. To successfully move your program from "
          L"(C:) disk to another disk, you\r\nmust specify one destination disk which's Filesystem is Ntfs.\r\n\r\n"
          L"Would you like to start changing the filesystem of your disks into Ntfs now?";
      caption = L"Ntfs FileSystem Required";
      break;
    case 3:
      text =
          L"There are no disks with sufficient space to move this program to.\r\n"
          L"Try to free some disk space and try again.";
      caption = L"Sufficient Disk Space Required";
      break;
    case 4:
      text = Fill(L"Can not move your program, because some files in the program path are in use: \r\n\r\n\"%S\".",
                  currentMoveText);
      caption = L"File In Use";
      break;
    case 5:
      // Codes 5 and 6 stand for a different failure in each direction, so text and caption are
      // chosen together by moveBack.
      if (moveBack) {
        text = L"Can not move program back: Some errors have occurred during moving.";
        caption = L"Move Back Error";
      } else {
        text =
            L"Failed to move your program, maybe some files are protected by anti-virus software.\r\n"
            L"Please close your anti-virus software and try again.";
        caption = L"Moved Program Failed";
      }
      break;
    case 6:
      if (moveBack) {
        text = L"Can not move program back: can not delete the source link folder.";
        caption = L"Move Back Error";
      } else {
        text = L"Can not start creating link folder, deleting program source path failed.";
        caption = L"Deleted Source Path Failed";
      }
      break;
    case 7:
      text = Fill(L"Can not move program to: \"%S\"\r\nCan not create destination folder", currentMoveText);
      caption = L"Create Folder Failed";
      break;
    case 8:
      text = L"Create Link Folder failed, please reboot your PC and try again later.";
      caption = L"Create Link Folder Failed";
      break;
    case 9: text = L"Operation was canceled by user."; break;
    case kMoveErrorNoJunction:
      // A moved program leaves a link folder (a directory junction) at its
      // old place; a disk whose file system has none cannot take it.
      text = Fill(
          L"Can not move your program: the disk \"%S\" can not hold a link folder (a directory junction), "
          L"which takes the program's place there once it is moved.\r\n"
          L"The program was not moved.",
          currentMoveText);
      caption = L"Link Folder Not Supported";
      break;
    case kMoveErrorDiskFull:
      // The room was there when the move began; something else took it.
      text = Fill(std::wstring(moveBack ? L"Can not move program back" : L"Can not move your program") +
                      L": the disk \"%S\" is full.\r\nTry to free some disk space and try again.",
                  currentMoveText);
      caption = L"Disk Full";
      break;
    default: break;
  }
  // The NUL is added for every code. An unknown code gives just the NUL, and code 9 gives its
  // text, the NUL and an empty caption.
  return text + L'\0' + caption;
}

std::wstring MoveErrorMessage(int32_t code, bool moveBack, const std::wstring& currentMoveText) {
  const std::wstring full = MoveErrorText(code, moveBack, currentMoveText);
  // MoveErrorText puts in at least one NUL, so find succeeds, and an unknown code yields empty
  // text.
  return full.substr(0, full.find(L'\0'));
}

TMoverDialogView MoverDialogView(const TMoverStatus& s) {
  TMoverDialogView v;
  v.Header = s.MoveBack ? L"   Moving back programs" : L"Move Programs";
  switch (s.MoverState) {
    case 1:
      if (s.Drives.empty()) {
        v.Message = kNoDataDriveText;
        // Leaves only the switch: the buttons are still set below, and DriveChoice stays false.
        break;
      }
      // The drive and the folder name are joined without a separator, so ChosenDrive has to end in
      // one, as "D:\" does.
      v.Message = L"Start moving program from (C:) to specified disk: " + s.ChosenDrive + kMovedProgramsFolder +
                  L"\r\n\r\n. Please close all related programs and "
                  L"anti-virus software running;\r\n. Stop any operations before moving.\r\n\r\nAnti-virus programs "
                  L"are not recommended to move!";
      // With a single drive there is nothing to choose, and the message already names it.
      v.DriveChoice = s.Drives.size() > 1;
      break;
    case 2:
      v.Message =
          L"Start moving program back to (C:) disk: \r\n\r\n. Make sure all software related to the program "
          L"are not working;\r\n\r\nIt's not recommended to move a program back to (C:) disk for safety "
          L"purpose in case of system crash.";
      break;
    case 3: v.Message = L"Moving file: \r\n\r\n" + s.CurrentMoveText; break;
    case 4: v.Message = L"Moving file back: \r\n\r\n" + s.CurrentMoveText; break;
    // The roll-back is still running here, so only the error is shown; OutcomeLines waits for
    // state 6, when the program's place is settled.
    case 5:
      v.Message = (s.MoveBack ? L"Failed to move program(s) back to (C:) disk, errors occurred during move,\r\n"
                                L"Rooling back previous operations..."
                              : L"Failed to move program(s) to specified disk, errors occurred during move,\r\n"
                                L"Rooling back previous operations...") +
                  ErrorLines(s);
      break;
    case 6:
      // State 6 is the end of both outcomes, and MoverError alone tells them apart: 0 is success.
      if (s.MoverError != 0)
        v.Message = std::wstring(s.MoveBack ? L"Error moved back, you can retry later!"
                                            : L"Error moved to, you can retry later!") +
                    ErrorLines(s) + OutcomeLines(s);
      else
        v.Message = s.MoveBack ? L"Gratulations: program(s) selected have been successfully moved back!"
                               : L"Gratulations: Program(s) have been successfully moved!";
      break;
    default: break;
  }
  // The label shows the text up to a NUL character.
  v.Message = v.Message.substr(0, v.Message.find(L'\0'));
  // A finished operation that failed can be left by either button.
  v.CancelEnabled = s.MoverState == 1 || s.MoverState == 2 || (s.MoverState == 6 && s.MoverError != 0);
  // State 5 is a roll-back, which cannot be cancelled. StartMoveAction sees only the state and
  // answers Start for 1 even without a drive, so the button is disabled for that case here.
  v.StartEnabled = s.MoverState != 5 && !(s.MoverState == 1 && s.Drives.empty());
  // In state 6 the caption depends on the error: "Finish" after success, "Exit" after a failure.
  // StartMoveAction returns Finish for both.
  if (s.MoverState == 1 || s.MoverState == 2)
    v.StartCaption = L"Continue";
  else if (s.MoverState == 3 || s.MoverState == 4)
    v.StartCaption = L"Cancel";
  else if (s.MoverState == 6 && s.MoverError == 0)
    v.StartCaption = L"Finish";
  else
    v.StartCaption = L"Exit";
  return v;
}

TStartMoveAction StartMoveAction(uint8_t moverState) {
  switch (moverState) {
    case 1:
    case 2: return TStartMoveAction::Start;
    case 3:
    case 4: return TStartMoveAction::Cancel;
    case 6: return TStartMoveAction::Finish;
    // State 5 lands here, so a click during a roll-back has no effect even if it arrives.
    default: return TStartMoveAction::None;
  }
}

// The right and bottom edges come first and the left and top last, so the top-left corner wins
// when both cannot fit. In a client 800 wide, a dialog 300 wide at left 600 would end at 900 and
// moves to 800 - 300 - 4 = 496. One 900 wide at left 0 first gets -104 and then 0.
TDialogPlace PullInsideOwner(int left, int top, int width, int height, int clientWidth, int clientHeight) {
  TDialogPlace at{left, top};
  // An edge exactly on the client's edge is left alone: left 500 with width 300 in a client of 800
  // stays.
  if (at.Left + width > clientWidth) at.Left = clientWidth - width - 4;
  if (at.Top + height > clientHeight) at.Top = clientHeight - height - 4;
  if (at.Left < 2) at.Left = 0;
  if (at.Top < 2) at.Top = 0;
  return at;
}

}  // namespace tools
