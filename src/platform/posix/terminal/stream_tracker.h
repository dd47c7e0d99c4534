// A small VT500-style tracker of the child's output stream. It runs beside the screen model and
// knows what the model does not tell: whether the stream stands at a point where our own bytes may
// go in, the modes that our drawing has to work around, and the title that the child set.
// Its state is the same however the stream is split into chunks. Fed with a ModelInput, it is
// also the screen model's one reader: it hands the model what the terminal read (model_input.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/posix/terminal/model_input.h"

namespace tolvane::posix {

// The mouse tracking and report modes (CSI ? n h), in the order they are set again.
constexpr int kMouseModes[] = {9, 1000, 1001, 1002, 1003, 1005, 1006, 1015, 1016};

// The modes and designations of the child's terminal that matter to our drawing.
struct StreamModes {
  bool Insert;            // IRM (CSI 4 h)
  bool Origin;            // DECOM (CSI ? 6 h)
  bool AutoWrap;          // DECAWM (CSI ? 7 h), on by default
  bool CursorVisible;     // DECTCEM (CSI ? 25 h), on by default
  bool AltScreen;         // CSI ? 47/1047/1049 h
  bool SyncUpdate;        // synchronized output (CSI ? 2026 h)
  bool LeftRightMargins;  // DECLRMM (CSI ? 69 h)
  bool HyperlinkOpen;     // OSC 8 with a target, not yet closed
  bool SavedCursorOpen;   // ESC 7 or CSI s (or CSI ? 1048 h) not yet followed by a restore
  char G0[4];             // the G0 designation: the bytes after "ESC (", "B" for ASCII
  uint8_t Shift;          // which set GL holds: 0 G0 (SI), 1 G1 (SO), 2 G2 (LS2), 3 G3 (LS3)
  int ScrollTop;          // the top margin of the scroll region, 1-based
  int ScrollBottom;       // its bottom margin, 1-based; 0 for the last row
  uint16_t Mouse;         // the mouse modes on, one bit per entry of kMouseModes
  bool BracketedPaste;    // CSI ? 2004 h
  bool CursorKeys;        // DECCKM (CSI ? 1 h)
  bool Keypad;            // DECKPAM (ESC =), off by DECKPNM (ESC >)
  // The last DECSTBM (or RIS) had no bottom margin and a top of at most 1, so the whole screen
  // scrolls at any size. A resize or DECSTR does not change it: the screen model keeps a region
  // over both, where ScrollTop follows the terminal.
  bool WholeScreenScrolls;
};

// The last printable character of the stream, when nothing followed it.
struct GlyphTail {
  bool Present;    // the stream so far ends with a complete printable character
  size_t SplitAt;  // where it begins in the last chunk fed (0 when it began in an earlier one)
  char Bytes[8];   // its bytes as the child sent them
  uint8_t Length;
  bool SingleShifted;  // it came behind SS2 or SS3, which its bytes alone do not repeat
};

class StreamTracker {
 public:
  StreamTracker();

  void Feed(const char* data, size_t length);
  // The same, and what the screen model gets of the chunk goes to model as it is read.
  void Feed(const char* data, size_t length, ModelInput* model);

  // True where our bytes may go in: no escape sequence, control string or UTF-8 character is open,
  // and no single shift waits for its character.
  bool AtGround() const;

  // No byte of 0x80 or above came since the last printable ASCII character in the ground state,
  // so no part of a UTF-8 character can be waiting in the screen model's decoder.
  bool TextSettled() const { return !highSinceAscii_; }

  const StreamModes& Modes() const { return modes_; }
  const GlyphTail& LastGlyph() const { return glyph_; }

  // The title from the child's last OSC 0 or OSC 2, as its bytes; changed counts the titles seen.
  const std::string& Title() const { return title_; }
  uint32_t TitleCount() const { return titleCount_; }

  // How many times the child saved its cursor (ESC 7, CSI s, CSI ? 1048 h): a change while one
  // is open says that the open one is a new save.
  uint32_t SaveCount() const { return saveCount_; }
  // And how many times it restored one (ESC 8, CSI u, CSI ? 1048 l, CSI ? 1049 l).
  uint32_t RestoreCount() const { return restoreCount_; }

  // A resize resets the scroll region on the terminal.
  // The screen's rows, by which a DECSTBM is read as the model's library reads it (0: unknown).
  void SetRows(int rows) { rows_ = rows; }
  void ResetScrollRegion() {
    modes_.ScrollTop = 1;
    modes_.ScrollBottom = 0;
  }

 private:
  enum class State : uint8_t {
    kGround,
    kEscape,
    kEscapeIntermediate,
    kCsi,
    kCsiIgnore,
    kOsc,
    kDcs,
    kIgnoredString,  // SOS, PM, APC
  };

  // What DECSC saves and DECRC restores besides the position and the pen.
  struct SavedState {
    bool Origin;
    char G0[4];
    uint8_t Shift;
  };

  void Ground(unsigned char c);
  void Control(unsigned char c);
  void CountChange(const LibraryText& before);
  void EachMode();
  void EscapeDispatch(unsigned char final);
  void CsiDispatch(unsigned char final);
  void OscDispatch();
  void SetScrollRegion();
  void ReadPlainCsi(const char* bytes, size_t length);
  void SetPrivateMode(int mode, bool on);
  void SaveCursor();
  void OpenSavedCursor();
  void RestoreCursor();
  void HardReset();
  void SoftReset();
  void EnterEscape();
  size_t PassOverRun(const char* data, size_t i, size_t length);

  // What the model gets (only while a ModelInput is fed; see Feed).
  void Keep(size_t from, size_t to);
  void Flush();
  void Emit(const char* bytes, size_t length);
  void KeepUnit(const char* canonical, size_t length);
  void CutCharacter();
  void HoldGlyph(const char* bytes, uint8_t length);
  void FlushLast(size_t length);
  void CharacterDone();
  void NoteGlyph(const char* bytes, uint8_t length, bool singleShifted);

  State state_ = State::kGround;
  StreamModes modes_{};
  SavedState saved_[2]{};  // one slot per screen, main then alternate

  // escape and control sequence being read
  char intermediates_[4]{};
  uint8_t intermediateCount_ = 0;
  char privateMarker_ = 0;
  int params_[16]{};
  uint8_t paramCount_ = 0;
  bool paramStarted_ = false;
  bool inSubParameter_ = false;

  // control string being read
  std::string osc_;

  // UTF-8 character being read in the ground state
  uint8_t utf8Needed_ = 0;
  bool singleShift_ = false;
  bool highSinceAscii_ = false;

  // the last printable character
  GlyphTail glyph_{};
  uint64_t fed_ = 0;           // bytes fed so far
  uint64_t glyphStartAt_ = 0;  // stream offset where the current character began
  uint64_t chunkStartAt_ = 0;

  // the model's input: the bytes of the chunk not yet written [spanBegin_, spanEnd_), where the
  // sequence or character being read began (unitInChunk_: in this chunk, else an earlier one),
  // and whether its bytes are the form the model gets (unitClean_)
  ModelInput* model_ = nullptr;
  const char* chunk_ = nullptr;
  size_t at_ = 0;  // the byte being read
  // ModelInput::LibraryChanges at the last write to the model: while it stands, the model puts
  // the text of a write itself, so a long run goes with the write around it (PassOverRun).
  uint32_t changesWritten_ = 0;
  size_t spanBegin_ = 0;
  size_t spanEnd_ = 0;
  size_t unitStart_ = 0;
  bool unitInChunk_ = false;
  bool unitClean_ = false;
  ModelCsi csi_{};
  char held_[4]{};  // a character of our own form, not yet written (it may be the chunk's last)
  uint8_t heldLength_ = 0;
  char repeatGlyph_[4]{};  // the character written last to the model, for a REP
  uint8_t repeatLength_ = 0;

  std::string title_;
  uint32_t titleCount_ = 0;
  int rows_ = 0;
  uint32_t saveCount_ = 0;
  uint32_t restoreCount_ = 0;
};

}  // namespace tolvane::posix
