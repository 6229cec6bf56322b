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
// the expected number. 1 when accepted, *length then the bytes stored.
// Accepted or refused as a reader of one character at a time would (120 ms
// read time-out, 100 ms pause after an empty poll, the 21st empty poll ends
// the block), with one more read after the 21st poll's pause; a wake-up of
// the receiving thread that the machine delays counts as silence by that
// delay. Answered as soon as the deciding character is there; ends within
// 67.5 s for 256 bytes whatever the line sends (BlockReceiver.hpp).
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
