// The screen model's input: what the stream tracker, the one reader of the child's bytes, hands
// the model. The tracker classifies every sequence as the terminal reads it; the model gets text
// (whole characters), the controls and sequences that its library reads as the terminal does, in
// a form that it parses safely, and two events that the model carries out itself. Whatever is
// left out is left out of the model only: the terminal gets every byte.
//
// Every rule here exists because of the library beneath the model (libvterm 0.1.4) and is tagged
// so; with a library that reads every stream safely, the rules go and the events stay.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvane::posix {

// What the library keeps that decides how it writes printable ASCII, followed from the
// sequences that it gets (LibraryControl, LibraryEscape, LibraryCsi). libvterm 0.1.4 keeps it
// otherwise than the terminal: its DECRC and DECSTR bring back no set and no shift, DECSTR leaves
// insert mode on, it knows no left and right margins, and its DECRC
// can leave the cursor above the region in origin mode, where a cursor move puts it back in. Where
// the library's reading is not certain, the record says "may": printable ASCII then goes through
// the library one character at a time, as any text.
struct LibraryText {
  uint8_t OtherSets;  // bit n: G<n> may hold a set other than ASCII
  uint8_t Gl;         // the set that GL holds, 0 to 3
  bool InsertMaybe;   // IRM may be on
  bool OriginMaybe;   // DECOM may be on: a cursor move may then put the cursor into the region
  // What else decides where text, CR, LF and CUP put the cursor (ScreenModel's own cursor).
  bool RegionMaybe;   // the scroll region may be other than the whole screen (DECSTBM)
  bool NewlineMaybe;  // LNM may be on: LF may return the cursor too
  bool NoWrapMaybe;   // DECAWM may be off
  bool ProtectMaybe;  // DECSCA may have made characters protected (kept across RIS)
};

inline bool SameReading(const LibraryText& a, const LibraryText& b) {
  return a.OtherSets == b.OtherSets && a.Gl == b.Gl && a.InsertMaybe == b.InsertMaybe &&
         a.OriginMaybe == b.OriginMaybe && a.RegionMaybe == b.RegionMaybe &&
         a.NewlineMaybe == b.NewlineMaybe && a.NoWrapMaybe == b.NoWrapMaybe &&
         a.ProtectMaybe == b.ProtectMaybe;
}

// A run of printable ASCII that the library writes as ASCII, one cell a character left to right,
// and past which a cursor move to the right (CUF) changes only the column.
inline bool LibraryTakesAscii(const LibraryText& text) {
  return (text.OtherSets & (1u << text.Gl)) == 0 && !text.InsertMaybe && !text.OriginMaybe;
}

// A run of printable ASCII no longer than this goes with the bytes around it (ModelInput::Text).
constexpr size_t kTextRunLeast = 16;

// Where the events go (the screen model's state layer).
class ModelInput {
 public:
  // The library's reading of text, kept by the tracker that feeds this input.
  LibraryText Library{};
  // How many times the tracker changed Library: the bytes of a write that came while the count
  // stood still hold no sequence or control that changed it, so Library holds all through them.
  uint32_t LibraryChanges = 0;

  // Bytes that the library parses as the terminal does: text of whole characters, controls, and
  // whole escape and control sequences. No write leaves a sequence or a character open.
  virtual void Write(const char* bytes, size_t length) = 0;
  // The characters of a run of more than kTextRunLeast bytes of printable ASCII in the ground
  // state between its first, which Write just gave the library, and its last, while
  // LibraryTakesAscii(Library) (and no single shift waited for the first), where LibraryChanges
  // changed since the last write: the model may put them into cells itself, as the library would
  // (its wraps included).
  virtual void Text(const char* bytes, size_t length) = 0;
  // Whether the library joins the character (a whole one, above ASCII) to the one before it: a
  // combining mark. A write may not begin with one (see StreamTracker::PassOverRun).
  virtual bool JoinsBefore(const char* bytes, size_t length) = 0;
  // REP (CSI Ps b): the character written last, count times; glyph is its bytes as written.
  virtual void Repeat(uint32_t count, const char* glyph, uint8_t length) = 0;
  // The chunk's last character, which nothing follows in the chunk (its bytes as Write takes
  // them): the model notes where the cursor stood before and after it (output_feed.h).
  virtual void Glyph(const char* bytes, size_t length) = 0;
  // DECDHL, DECSWL, DECDWL (ESC # 3 to 6).
  virtual void LineSize(char final) = 0;

 protected:
  ~ModelInput() = default;
};

// The controls that the model gets: the ones that the library acts on (BS, HT, LF, VT, FF, CR, SO,
// SI). The others act on no cell.
bool ModelTakesControl(unsigned char c);

struct ModelCsi;

// The library's reading of text after SO or SI, an escape sequence, or a control sequence
// (csi.Bytes, its final byte included) that the model gets (LibraryText).
void LibraryControl(LibraryText* text, unsigned char c);
void LibraryEscape(LibraryText* text, const char* intermediates, uint8_t count,
                   unsigned char final);
void LibraryCsi(LibraryText* text, const ModelCsi& csi);

// What the model gets of one escape sequence (ESC, intermediates, final) as the terminal read it.
enum class EscapeForModel : uint8_t { kWrite, kLeaveOut, kLineSize };
EscapeForModel ClassifyEscape(const char* intermediates, uint8_t count, unsigned char final);

// What the model gets of one control sequence: written in the form built (ModelCsi), left out,
// or carried out as a REP.
enum class CsiForModel : uint8_t { kWrite, kLeaveOut, kRepeat };
CsiForModel ClassifyCsi(char privateMarker, uint8_t intermediateCount, unsigned char final);

// One whole UTF-8 character as the terminal read it (a lead of C2 to F4 and its 1 to 3
// continuations), or a stray byte (length 1): kCharacterAsItIs when the model gets its bytes,
// 0 when it is left out, else the length of the form that the model gets, in out (room for 3).
// A stray byte, an overlong form, a surrogate and a code point past U+10FFFF are U+FFFD.
constexpr uint8_t kCharacterAsItIs = 0xff;
// A lead whose every whole character is kCharacterAsItIs: C3 to DF, E1 to EC but E3, EE, EF,
// F1 to F3.
constexpr bool LeadAsItIs(unsigned char lead) {
  return (lead >= 0xc3 && lead <= 0xdf) || (lead >= 0xe1 && lead <= 0xec && lead != 0xe3) ||
         lead == 0xee || lead == 0xef || (lead >= 0xf1 && lead <= 0xf3);
}
uint8_t CharacterForModel(const char* bytes, uint8_t length, char* out);
// The replacement character's bytes, for a character cut off or a stray byte.
constexpr char kReplacement[] = "\xef\xbf\xbd";
constexpr uint8_t kReplacementLength = 3;

// A control sequence (CSI) built as the terminal reads it, in the form that the model parses
// safely: the first 16 parameters (separators ':' and ';' alike), each at most 99999. Clean says
// that the form is the child's own bytes, unchanged.
struct ModelCsi {
  char Bytes[112];
  uint8_t Length;
  uint8_t Separators;
  uint8_t Digits;   // of the parameter being read
  uint32_t Value;   // the parameter being read
  uint8_t ValueAt;  // where its digits begin in Bytes
  bool Clean;
  bool LeftOut;  // no form that the model reads as the terminal does: Length stays 0 (CsiLeaveOut)
};

// The separators and digits that it keeps (libvterm 0.1.4: see CsiSeparator).
constexpr uint8_t kCsiMaxSeparators = 15;
constexpr uint32_t kCsiMaxValue = 99999;
constexpr uint8_t kCsiMaxDigits = 5;

inline void CsiAppend(ModelCsi* csi, char c) {
  if (csi->LeftOut) {
    return;
  }
  if (csi->Length < sizeof csi->Bytes) {
    csi->Bytes[csi->Length++] = c;
  } else {
    csi->Clean = false;  // (cannot happen: 2 + 1 + 16 * 5 + 15 + 3 + 1 bytes at most)
  }
}

inline void CsiBegin(ModelCsi* csi) {
  csi->Bytes[0] = '\x1b';
  csi->Bytes[1] = '[';
  csi->Length = 2;
  csi->Separators = 0;
  csi->Digits = 0;
  csi->Value = 0;
  csi->ValueAt = 2;
  csi->Clean = true;
  csi->LeftOut = false;
}

// The sequence goes to the model not at all, whatever bytes of it follow.
inline void CsiLeaveOut(ModelCsi* csi) {
  csi->Length = 0;
  csi->LeftOut = true;
}

// libvterm 0.1.4 reads the parameters of an SGR 38 or 48 (a color by palette) past the end of
// the sequence when it ends too soon, from whatever an earlier sequence left there: the color
// then came from that one. The model's form of an SGR (csi->Bytes, its final byte included) ends
// before such a color, as the terminal ignores it; false when nothing is left of the sequence.
bool CsiColorsWhole(ModelCsi* csi);

// A parameter with more digits than kCsiMaxDigits, written again as its capped value.
void CsiRewriteValue(ModelCsi* csi);

// libvterm 0.1.4 reads parameters into a long without a bound: more digits than that overflow.
// The terminal caps a parameter; so does the model, at 99999 (the stream tracker's cap).
inline void CsiDigit(ModelCsi* csi, unsigned char digit) {
  if (csi->Separators > kCsiMaxSeparators) {
    return;  // a parameter past the 16th (see CsiSeparator)
  }
  if (csi->Digits == 0) {
    csi->ValueAt = csi->Length;
  }
  uint32_t value = csi->Value * 10 + (digit - '0');
  csi->Value = value > kCsiMaxValue ? kCsiMaxValue : value;
  if (csi->Digits < kCsiMaxDigits) {
    ++csi->Digits;
    CsiAppend(csi, static_cast<char>(digit));
  } else {
    CsiRewriteValue(csi);
  }
}

// libvterm 0.1.4 does not bound the parameters of a control sequence: a 17th (the 16th separator,
// ';' or ':') is written past its array, and SGR or DECSET then crashed it. The model gets the
// first 16; the separators and digits behind them are left out.
inline void CsiSeparator(ModelCsi* csi, unsigned char separator) {
  csi->Digits = 0;
  csi->Value = 0;
  if (csi->Separators >= kCsiMaxSeparators) {
    csi->Separators = kCsiMaxSeparators + 1;
    csi->Clean = false;
    return;
  }
  ++csi->Separators;
  CsiAppend(csi, static_cast<char>(separator));
}

// A private marker, an intermediate or the final byte.
inline void CsiByte(ModelCsi* csi, unsigned char c) {
  csi->Digits = 0;
  CsiAppend(csi, static_cast<char>(c));
}

}  // namespace tolvane::posix
