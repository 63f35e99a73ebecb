// The "Meter" control: a progress bar with the status text centred on it,
// drawn in inverted colours over the filled part. Control 201 of the
// MainDialog; the OutputStage moves it through UpdateMeter, the entry
// extraction names the current file through ShowStatusText (into the
// status line while the Meter is hidden). The control keeps its range and
// position in its two window words and builds its text from
// CurrentFilePath on every paint, so a new file needs no message of its own.
#include "ui/ui_backend.h"

#include <windows.h>

#include "archive/path_utils.h"
#include "archive/walker.h"
#include "base/recovery.h"
#include "base/text.h"
#include "engine/output_stage.h"
#include "resources/message_table.h"
#include "ui/meter.h"
#include "ui/win32/window_state.h"

static const char METER_CLASS_NAME[] = "Meter";
static const int METER_WINDOW_BYTES = 4;  // range, then position: 16 bits each
static const int RANGE_WORD = 0;
static const int POSITION_WORD = 2;
static const unsigned INITIAL_POSITION = 50;
static const BYTE METER_FONT_CHARSET = SHIFTJIS_CHARSET;  // 128, as the design has it

static LRESULT CALLBACK MeterWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

void RegisterMeterClass() {
  WNDCLASSA meterClass = {};
  meterClass.style = CS_HREDRAW | CS_VREDRAW;
  meterClass.lpfnWndProc = MeterWindowProc;
  meterClass.cbWndExtra = METER_WINDOW_BYTES;
  meterClass.hInstance = GetModuleHandleA(nullptr);
  meterClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  meterClass.lpszClassName = METER_CLASS_NAME;  // no background: the paint covers everything
  RegisterClassA(&meterClass);
}

void UpdateMeter(unsigned percent) {
  HWND meter = GetDlgItem(static_cast<HWND>(MainWindow), ID_METER);
  if (meter) SendMessageA(meter, METER_SETPOS, percent, 0);
}

void ShowStatusText() {
  // The Meter paints the same text itself; a silent run has no dialog, and
  // invalidating a null window would repaint every window on the desktop.
  if (MeterShown || !MainWindow) return;
  char text[STATUS_TEXT_CAPACITY];
  FormatStatusText(text, sizeof text);
  HWND status = GetDlgItem(static_cast<HWND>(MainWindow), ID_STATUS_LINE);
  SetWindowTextA(status, text);
  InvalidateRect(status, nullptr, FALSE);
}

// The 6-point font, made at the Meter's first paint and kept for the
// program's life: making it means asking for the display's resolution,
// which under Wine costs several round trips to the server, and the Meter
// is repainted at every new percentage. Null when it could not be made.
static HFONT MeterFont;

// Selects the small font into dc and returns the font it replaced (null
// when there is no small font).
static HFONT SelectMeterFont(HDC dc) {
  HFONT small = MeterFont;
  if (!small) {
    HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    LOGFONTA font = {};
    font.lfHeight = MeterFontHeight(GetDeviceCaps(display, LOGPIXELSY));
    font.lfCharSet = METER_FONT_CHARSET;
    TextCopy(font.lfFaceName, LF_FACESIZE, "MS Sans Serif");
    MeterFont = small = CreateFontIndirectA(&font);
    DeleteDC(display);
    if (!small) return nullptr;
  }
  return static_cast<HFONT>(SelectObject(dc, small));
}

// The text colour becomes the background colour and the other way round.
static void SwapColours(HDC dc) { SetTextColor(dc, SetBkColor(dc, GetTextColor(dc))); }

static void PaintMeter(HWND meter, HDC dc) {
  unsigned range = static_cast<unsigned>(SendMessageA(meter, METER_GETRANGE, 0, 0));
  unsigned position = static_cast<unsigned>(SendMessageA(meter, METER_GETPOS, 0, 0));
  char text[STATUS_TEXT_CAPACITY];
  FormatStatusText(text, sizeof text);
  int length = TextLength(text);

  HFONT previous = SelectMeterFont(dc);
  SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHT));
  SetTextAlign(dc, TA_CENTER | TA_TOP);
  SwapColours(dc);  // filled part: highlight background, highlight-text letters

  RECT client;
  GetClientRect(meter, &client);
  SIZE letter;
  int measured = GetTextExtentPoint32A(dc, "X", 1, &letter);
  MeterLayout layout =
      LayOutMeter(client.right, client.bottom, range, position, measured ? letter.cy : -1);
  RECT part = {0, 0, layout.fillWidth, client.bottom};
  if (measured)
    ExtTextOutA(dc, layout.textX, layout.textY, ETO_OPAQUE | ETO_CLIPPED, &part, text, length, nullptr);
  part.left = part.right;
  part.right = client.right;
  SwapColours(dc);
  ExtTextOutA(dc, layout.textX, layout.textY, ETO_OPAQUE | ETO_CLIPPED, &part, text, length, nullptr);

  if (previous) SelectObject(dc, previous);
}

// A new range or position is painted at once, through a DC of the
// Meter's own rather than an invalidation and a WM_PAINT: the same pixels
// at the same moment, without the round trips to the window system that
// the update region costs (under Wine about half of a repaint's, and the
// Meter is repainted at every new percentage of a run). What else is
// invalid in the control still gets its WM_PAINT.
static void StoreWord(HWND meter, int offset, WPARAM value) {
  SetWindowWord(meter, offset, LOWORD(value));
  HDC dc = GetDC(meter);
  if (dc) {
    PaintMeter(meter, dc);
    ReleaseDC(meter, dc);
  }
}

static LRESULT CALLBACK MeterWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      SendMessageA(window, METER_SETRANGE, METER_FULL_RANGE, 0);
      SendMessageA(window, METER_SETPOS, INITIAL_POSITION, 0);
      return 0;
    case WM_PAINT:
      {
        PAINTSTRUCT paint;
        PaintMeter(window, BeginPaint(window, &paint));
        EndPaint(window, &paint);
      }
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case METER_SETRANGE:
      StoreWord(window, RANGE_WORD, wParam);
      return 0;
    case METER_GETRANGE:
      return static_cast<WORD>(GetWindowWord(window, RANGE_WORD));
    case METER_SETPOS:
      StoreWord(window, POSITION_WORD, wParam);
      return 0;
    case METER_GETPOS:
      return static_cast<WORD>(GetWindowWord(window, POSITION_WORD));
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}
