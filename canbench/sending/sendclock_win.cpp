// Windows: the sending threads sleep until shortly before each due instant, which needs
// the system timer at 1 ms rather than its default 15.6 ms (asked once, for the process's
// lifetime), and wake sooner at a raised thread priority. Qt-free.

// windows.h first: the other Windows headers need its types.
#include <windows.h>

#include <timeapi.h>

void useFineTimerResolution();
void raiseSendingThreadPriority();

void useFineTimerResolution()
{
    timeBeginPeriod(1);
}

void raiseSendingThreadPriority()
{
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
}
