// The serial block protocol to the KT840 controller: port set-up, the
// controller's commands, one framed and CRC-protected block each way, and a
// whole card image as eight blocks. Every function answers 1 or 0.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

class IStandardNotifier;
class INotificationEvent;

// Opens and configures the port; on success the handle is in *handle.
int ser_pb_init(const char* port, uint32_t* handle);
// Closes the port; 1 when closing succeeded.
int ser_pb_term(uint32_t handle);
// Writes the characters of cmd (not the terminator) in one write.
int ser_pb_cmd(uint32_t handle, const char* cmd);

// Sends one block; 1 when the receiver accepted it.
int ser_pb_tx_block(uint32_t handle, const unsigned char* data, unsigned short length,
                    unsigned short blockNo);
// Receives one block. On entry *length is the capacity of buffer and *blockNo
// the expected number. 1 when accepted, *length then the bytes stored. Accepted
// or refused as a reader of one character at a time would (120 ms read time-
// out, 100 ms pause after an empty poll, the 21st empty poll ends the block),
// with one more read after the 21st poll's pause: so an STX up to 4.74 s after
// the start is taken, 220 ms past the 4.52 s that such a reader alone allows,
// and likewise a character after the 21st empty poll anywhere in the block.
// Only the line's silence spends a poll, never the receiver's own naps or
// stalls. Where the line kept the wire's pace since the look before, it naps
// until the characters that could decide the block would be there at that
// pace (the last of them, where the line hands on several at once), never as
// long as 100 ms; where the line was faster, paused, or could not show its
// pace yet (the far end's answer to the DLE, the look after a quiet one), it
// waits for each arrival.
// Leniency: characters found after a nap or a stall are dated to the look
// before, and the line counts as busy up to the look that found them, so the
// block's gaps may be taken as shorter than they were by at most one nap in
// all (under 100 ms: once its looks may have hidden some silence, its naps
// are shortened to what is left of that), or by as long as the receiver
// itself was held up; never longer. A read that waited is dated to its
// return (to its time-out, if later): a wake-up that the machine delays (a
// wait for a core) counts as silence, by that delay, so under load a gap
// that close to a poll's edge may spend one poll more.
// Refused at the last arrival that could still count, within a nap of it;
// answered as soon as the character that decides it is there (within a
// character's time after a nap until it was due; within four characters'
// time for a frame that runs on past its length where the ETX and CRC were
// due), within a nap when the line paused or sped up while the receiver
// napped, or when an ETX came before the characters that the length
// declares. Whatever the line sends, it ends within that reader's longest
// accepted block: 20 polls of 220 ms, then 120 ms for each character of the
// longest frame that fits (14 + 2 x capacity): 67.5 s for 256 bytes.
int ser_pb_rx_block(uint32_t handle, unsigned char* buffer, unsigned short* length,
                    const unsigned short* blockNo);

// "RC\r" and the eight blocks of image. After every block, status is set to
// "Block OK Nr:k" or "Block FAILED Nr:k", its line printed and event
// signalled on notifier; for a good block once the next one is under way.
int ser_pb_tx_crd(uint32_t handle, unsigned char (*image)[256], IStandardNotifier* notifier,
                  const INotificationEvent& event, std::string& status);
// "TC\r" and eight blocks of exactly 256 bytes into image (zeroed first).
int ser_pb_rx_crd(uint32_t handle, unsigned char (*image)[256], IStandardNotifier* notifier,
                  const INotificationEvent& event, std::string& status);

// A stop flag for the calling thread (null: none). Once it is set, the block
// in progress fails at its next byte or poll and no further block is tried.
void ser_pb_watch_stop(const std::atomic<bool>* stop);
