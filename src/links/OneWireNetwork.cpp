/*
 * Wraps one OneWireDriver session handle. The constructors start and set up the session, and the
 * destructor releases it. Each line operation calls the driver and passes the raw result to a
 * shared checker (presenceOf, blockOf and the rest), which returns the value or throws an AppError
 * built by driverError. run hands a whole LineSequence to runSteps and marks the steps it never
 * made with the ending code, so the sequence's getters raise that error.
 */
#include "links/OneWireNetwork.h"

#include "checksums/Checksums.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tkm {

namespace {

// Used when the resolver gives no driver.
constexpr int16_t HardwareDriverNotFound = -201;

// nullptr for codes with no fixed text, so driverError falls back to the labelled unknown-error
// text.
const char* knownErrorText(int16_t code) {
    switch (code) {
    case -1:
        return "Specified 1-Wire network has not been initialized with a call to the TMSetup "
               "function";
    case -2:
        return "Specified 1-Wire network nonexistent";
    case -3:
        return "Function not supported";
    case -4:
        return "error reading or writing a packet";
    case -5:
        return "packet larger than provided buffer";
    case -6:
        return "not enough room for packet on device";
    case -7:
        return "device not found";
    case -8:
        return "block transfer too long";
    case -9:
        return "wrong type of device for this function";
    case -10:
        return "the page being read is redirected";
    case -11:
        return "the device is written in a way that can not be changed";
    case -12:
        return "Failure to communicate with hardware adapter";
    case -13:
        return "An unsolicited event occurred on the 1-Wire";
    case -200:
        return "session not valid";
    case -201:
        return "Hardware_Specific driver not found and is required";
    default:
        return nullptr;
    }
}

// A session code outside int16_t raises RangeError instead of wrapping into a misleading driver
// code.
int16_t toInt16(int32_t value) {
    if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
        throw RangeError();
    return static_cast<int16_t>(value);
}

} // namespace

// For example, 0 or 1024 raise RangeError and 12 gives 12.
int16_t blockLength(int length) {
    if (length < 1 || length > MaxBlockLength)
        throw RangeError();
    return static_cast<int16_t>(length);
}

AppError driverError(int16_t code, const std::string& label) {
    if (const char* text = knownErrorText(code))
        return AppError(text);
    // For example, code -50 with label "TMSetup" gives "TMEX TMSetup UNKNOWN ERROR # -50".
    return AppError("TMEX " + label + " UNKNOWN ERROR # " + std::to_string(code));
}

bool romCrcValid(const uint8_t* rom) {
    // The stored CRC byte is included, so a consistent id leaves 0.
    return oneWireCrc(8, rom, 0, Crc8) == 0;
}

bool sameRom(const uint8_t* a, const uint8_t* b) {
    return std::memcmp(a, b, 8) == 0;
}

OneWireNetwork::OneWireNetwork(uint8_t portNumber, uint8_t portType, uint8_t option,
                               const DriverResolver& resolver)
    : driver_(resolver.resolve(portNumber, portType)) {
    // No session exists yet, so there is nothing to release.
    if (!driver_)
        throw driverError(HardwareDriverNotFound, "TMExtendedStartSession");
    start(portNumber, portType, option);
}

OneWireNetwork::OneWireNetwork(std::shared_ptr<OneWireDriver> driver, uint8_t portNumber,
                               uint8_t portType, uint8_t option)
    : driver_(std::move(driver)) {
    require(driver_ != nullptr, TmexModule);
    start(portNumber, portType, option);
}

OneWireNetwork::~OneWireNetwork() {
    release();
}

void OneWireNetwork::start(uint8_t portNumber, uint8_t portType, uint8_t option) {
    // Cleared first, so release does nothing if startSession fails.
    handle_ = 0;
    int32_t options = option;
    const int32_t session = driver_->startSession(portNumber, portType, &options);
    if (session == 0)
        throw AppError("port not available, it is being used by another application");
    if (session < 0)
        throw driverError(toInt16(session), "TMExtendedStartSession");
    handle_ = session;

    const int16_t setup = driver_->setup(handle_);
    if (setup == 1 || setup == 2)
        return;
    // A session that failed its setup is released before the error leaves.
    release();
    switch (setup) {
    case 0:
        throw AppError("Setup failed.");
    case 3:
        throw AppError("1-Wire network does not exist.");
    case 4:
        throw AppError("TMSetup not supported");
    default:
        throw driverError(setup, "TMSetup");
    }
}

void OneWireNetwork::release() noexcept {
    // A handle of 0 means no session, which makes release a no-op when repeated.
    if (handle_ <= 0)
        return;
    // close and endSession are each tried even if the other throws; errors are swallowed because
    // this runs from the destructor and start.
    try {
        driver_->close(handle_);
    } catch (...) {
    }
    try {
        driver_->endSession(handle_);
    } catch (...) {
    }
    handle_ = 0;
}

bool presenceOf(int16_t result) {
    switch (result) {
    case 0:
        return false;
    case 1:
    case 2:
        return true;
    case 3:
        // pollReader recognises exactly this text as a shorted line.
        throw AppError("1-Wire network is shorted.");
    case 5:
        throw AppError("TMTouchReset not supported");
    default:
        throw driverError(result, "TMTouchReset");
    }
}

uint8_t byteReadOf(int16_t result) {
    // Anything outside 0..255 is a driver code; the label appears only for codes without a text of
    // their own.
    if (result < 0 || result > 255)
        throw driverError(result, "ReadByte\\TMTouchByte");
    return static_cast<uint8_t>(result);
}

void byteWrittenOf(int16_t result, uint8_t byte) {
    if (result < 0)
        throw driverError(result, "WriteByte\\TMTouchByte");
    // The byte seen on the line differs from the one sent.
    if (result != byte)
        throw AppError("1-wire bus is shorted");
}

int blockOf(int16_t result, int16_t length, const char* label) {
    // A count above the length asked is taken as a code. A result of 0 passes here, but
    // blockLength then raises RangeError.
    if (result < 0 || result > length)
        throw driverError(result, label);
    return blockLength(result);
}

void levelSetOf(int16_t result, int16_t level, int16_t primed) {
    // Only an immediate set (primed 0) must report the level asked; a primed set may still report
    // the old level.
    if (result < 0 || (primed == 0 && result != level))
        throw driverError(result, "SetupLevel");
}

LineSpeed speedOf(int16_t result, const char* label) {
    // Only standard and overdrive pass; any other result, the flexible speed included, raises with
    // the label.
    switch (result) {
    case static_cast<int16_t>(LineSpeed::Standard):
        return LineSpeed::Standard;
    case static_cast<int16_t>(LineSpeed::Overdrive):
        return LineSpeed::Overdrive;
    default:
        throw driverError(result, label);
    }
}

bool OneWireNetwork::reset() {
    return presenceOf(driver_->touchReset(handle_));
}

uint8_t OneWireNetwork::readByte() {
    return byteReadOf(driver_->touchByte(handle_, 0xFF));
}

void OneWireNetwork::writeByte(uint8_t byte) {
    byteWrittenOf(driver_->touchByte(handle_, byte), byte);
}

int OneWireNetwork::exchangeBlock(uint8_t* buffer, int length, const char* label) {
    const int16_t checked = blockLength(length);
    return blockOf(driver_->blockStream(handle_, buffer, checked), checked, label);
}

int OneWireNetwork::readBlock(uint8_t* buffer, int length) {
    return exchangeBlock(buffer, length, ReadBlockLabel);
}

int OneWireNetwork::readBytes(uint8_t* buffer, int length) {
    // Fills with read slots; blockLength checks the length before anything is written.
    std::fill_n(buffer, blockLength(length), uint8_t{0xFF});
    return readBlock(buffer, length);
}

int OneWireNetwork::writeBlock(uint8_t* buffer, int length) {
    return exchangeBlock(buffer, length, WriteBlockLabel);
}

int OneWireNetwork::level() {
    // Operation 1 reads the level in force.
    const int16_t result = driver_->lineLevel(handle_, 1, 1, 1);
    if (result < 0 || result > 3)
        throw driverError(result, "CheckLevel");
    return result;
}

void OneWireNetwork::setLevel(uint8_t level, int16_t primed) {
    // The top bit is dropped; e.g. 0x81 becomes 1.
    const auto wanted = static_cast<int16_t>(level & 0x7F);
    levelSetOf(driver_->lineLevel(handle_, 0, wanted, primed), wanted, primed);
}

LineSpeed OneWireNetwork::fastestSpeed() {
    // Operation 2 asks for the fastest speed allowed, without changing the speed.
    return speedOf(driver_->lineSpeed(handle_, 2, 0), "CheckSpeed");
}

LineSpeed OneWireNetwork::speed() {
    return speedOf(driver_->lineSpeed(handle_, 1, 0), "CheckSpeed");
}

LineSpeed OneWireNetwork::setSpeed(LineSpeed speed) {
    return speedOf(driver_->lineSpeed(handle_, 0, static_cast<int16_t>(speed)), "SetupSpeed");
}

void OneWireNetwork::run(LineSequence& sequence) {
    const auto steps = sequence.steps();
    // An empty sequence makes no driver call.
    if (steps.empty())
        return;
    // Results left from an earlier run must not pass as answers.
    for (LineStep& step : steps)
        step.result = LineSequence::NotMade;
    const int16_t failed = driver_->runSteps(handle_, steps);
    // 0 means every step was made and carries its own result.
    if (failed >= 0)
        return;
    // The steps the run never made fail with the error that ended it, so whichever of them
    // is checked first raises it.
    for (LineStep& step : steps)
        if (step.result == LineSequence::NotMade)
            step.result = failed;
}

} // namespace tkm
