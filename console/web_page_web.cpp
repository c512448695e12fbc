// The calls into the page (web/page.js). The program is built with Asyncify, so a wait here
// unwinds the program's stack, gives the browser its event loop, and rewinds when the page's
// promise settles: a blocking key read never freezes the page.
#include "console/web_page.h"

#include <emscripten.h>

namespace {

// clang-format off
EM_JS(void, jsPageWrite, (const char* bytes, int length), {
  Module.qlmPage.write(HEAPU8.slice(bytes, bytes + length));
});

EM_ASYNC_JS(void, jsPageYield, (), {
  await Module.qlmPage.yieldToPage();
});

EM_ASYNC_JS(int, jsPageTakeKeys, (unsigned char* bytes, int size, int timeoutMs), {
  const keys = await Module.qlmPage.takeKeys(size, timeoutMs);
  if (keys === null) return -1;
  HEAPU8.set(keys, bytes);
  return keys.length;
});

EM_JS(int, jsPageKeysWaiting, (), {
  return Module.qlmPage.keysWaiting() ? 1 : 0;
});

EM_JS(int, jsPageTakeBreak, (), {
  return Module.qlmPage.takeBreak() ? 1 : 0;
});

EM_ASYNC_JS(void, jsPageTone, (int frequency, int milliseconds), {
  await Module.qlmPage.tone(frequency, milliseconds);
});

EM_JS(void, jsPageDiscardKeys, (), {
  Module.qlmPage.discardKeys();
});
// clang-format on

}  // namespace

void pageWrite(const char* bytes, std::size_t length) {
  jsPageWrite(bytes, static_cast<int>(length));
}

void pageYield() { jsPageYield(); }

int pageTakeKeys(std::uint8_t* bytes, int size, int timeoutMs) {
  return jsPageTakeKeys(bytes, size, timeoutMs);
}

bool pageKeysWaiting() { return jsPageKeysWaiting() != 0; }

bool pageTakeBreak() { return jsPageTakeBreak() != 0; }

void pageTone(int frequency, int milliseconds) { jsPageTone(frequency, milliseconds); }

void pageDiscardKeys() { jsPageDiscardKeys(); }
