#include "platform/PosixSerial.h"

#include "platform/PosixTimer.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// The input side of the port: the queue count, reads, the purge, and the wait that sleeps
// until input comes. Bytes the count has taken from the driver are held here, ahead of the
// driver's, until a read takes them.

unsigned CPosixSerial::DriverQueueCount() { return QueueCount(TIOCINQ, "counting the input"); }

unsigned CPosixSerial::InputQueueCount()
{
    if (m_fd < 0)
        return 0;
    // What has come is taken into the held input: one read where a count and then a read
    // would be two, and the driver is left with nothing that would wake a wait at once. Only
    // when the held input is full does the driver's own count add the rest.
    HoldDriverInput();
    return m_held.Full() ? m_held.Count() + DriverQueueCount() : m_held.Count();
}

void CPosixSerial::HoldDriverInput()
{
    unsigned room = 0;
    uint8_t* into = m_held.Room(room);
    if (room == 0)
        return;
    const ssize_t got = ::read(m_fd, into, room);
    if (got > 0) {
        m_held.Added(static_cast<unsigned>(got));
        return;
    }
    if (got < 0 && DeviceGone(errno))
        RaiseDeviceGone(PortName(GetPortNumber(), m_path), "reading");
    // Nothing to take is no fault (the count is then what is held); any other failure is
    // logged once, and the waits go on looking at the queue.
    if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        LogOnce(errno, "reading");
}

CPolledSerial::InputWait CPosixSerial::BlockUntilInput(double seconds, unsigned& queued)
{
    if (m_fd < 0)
        return InputWait::Unsupported;
    if (m_held.Count() > queued) {
        queued = m_held.Count();
        return InputWait::Arrived;
    }
    // A full held input leaves bytes in the driver, which would wake the sleep at once.
    if (m_held.Full())
        return InputWait::Unsupported;
    CPosixTimer::MakeWakeupsPrecise();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // The count that `queued` comes from took what the driver had; a byte that has come
        // since wakes the sleep at once (the wait is on the input being ready, not on a change).
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return InputWait::TimeUp;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        pollfd input{m_fd, POLLIN, 0};
        const int ready = ::ppoll(&input, 1, &timeout, nullptr);
        if (ready < 0 && errno != EINTR)
            return InputWait::Unsupported;
        if (ready > 0) {
            const unsigned now = InputQueueCount();
            if (now > queued) {
                queued = now;
                return InputWait::Arrived;
            }
            // Woken with nothing new (a hang-up or an error condition, which stays raised):
            // leave it to the polled wait, which finds out what it means without spinning here.
            return InputWait::Unsupported;
        }
    }
}

bool CPosixSerial::ReadQueued(uint8_t* buffer, unsigned count)
{
    if (m_fd < 0)
        return false;
    unsigned done = m_held.Take(buffer, count);
    while (done < count) {
        ssize_t got = ::read(m_fd, buffer + done, count - done);
        if (got > 0) {
            done += static_cast<unsigned>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            if (got < 0 && DeviceGone(errno))
                RaiseDeviceGone(PortName(GetPortNumber(), m_path), "reading");
            if (got < 0)
                LogOnce(errno, "reading");
            return false;
        }
    }
    return true;
}

void CPosixSerial::PurgeDevice(bool receive, bool transmit)
{
    if (m_fd < 0 || (!receive && !transmit))
        return;
    if (receive)
        m_held.Clear();
    tcflush(m_fd, receive && transmit ? TCIOFLUSH : receive ? TCIFLUSH : TCOFLUSH);
}
