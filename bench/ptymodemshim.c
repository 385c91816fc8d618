/* Loaded with LD_PRELOAD into a serial terminal under comparison, so that it runs on a
 * pseudo-terminal as on a serial adapter. A pseudo-terminal has no modem-control lines (the
 * kernel answers ENOTTY) and no device node that udev knows; GTKTerm closes its port on either.
 * Here the modem-line calls succeed with every line up, and udev's look-up of a /dev/pts path
 * finds a placeholder. Reading and writing are left alone. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <string.h>
#include <sys/ioctl.h>

void *g_udev_client_query_by_device_file(void *client, const char *path)
{
    static char placeholder[256];
    void *(*real)(void *, const char *);
    /* POSIX's way of taking a function from dlsym without a cast ISO C forbids. */
    *(void **)&real = dlsym(RTLD_NEXT, "g_udev_client_query_by_device_file");
    void *found = real ? real(client, path) : NULL;
    if (!found && path && strncmp(path, "/dev/pts/", 9) == 0)
        return placeholder;
    return found;
}

int ioctl(int fd, unsigned long request, ...)
{
    static int (*real)(int, unsigned long, void *);
    va_list args;
    void *argument;
    int result;
    va_start(args, request);
    argument = va_arg(args, void *);
    va_end(args);
    if (!real)
        *(void **)&real = dlsym(RTLD_NEXT, "ioctl");
    result = real(fd, request, argument);
    if (result != -1 || errno != ENOTTY)
        return result;
    if (request == TIOCMGET && argument) {
        *(int *)argument = TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR | TIOCM_CD;
        return 0;
    }
    if (request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC)
        return 0;
    return result;
}
