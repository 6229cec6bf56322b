// The transfers of KT840TypeLogic: read and write on the worker thread, eject
// on the caller. The worker does the serial work only; everything it produces
// reaches the model as steps posted to the model's thread.
#include <model/KT840TypeLogic.hpp>

#include <model/CardFile.hpp>
#include <model/TransferThread.hpp>
#include <model/ser_pb.hpp>

#include <parts/INotificationEvent.hpp>
#include <parts/IVBConnection.hpp>
#include <plinth/thread.hpp>

#include <string>
#include <utility>

using namespace card;

// What one transfer's worker needs; the worker touches nothing else.
struct KT840TypeLogic::Transfer
{
    bool write = false;
    std::string port;
    CardImage image; // write: the sealed image to send; read: what arrived
    Poster poster;   // empty: the worker runs on the caller and steps run at once
    std::shared_ptr<bool> alive;
    KT840TypeLogic* model = nullptr;
    const std::atomic<bool>* stop = nullptr;

    // Hands a step to the model's thread; it runs only while the model lives.
    void post(std::function<void()> step) const
    {
        auto guarded = [alive = alive, step = std::move(step)]
        {
            if (*alive)
                step();
        };
        if (poster)
            poster(std::move(guarded));
        else
            guarded();
    }
};

// ---- Transfers ----------------------------------------------------------------------

void KT840TypeLogic::reportError(const std::string& text)
{
    setErrorText(text);
    notifyObservers(errorPopUpId);
}

void KT840TypeLogic::readCard()
{
    startTransfer("Receive chipcard data from KT840", false);
}

void KT840TypeLogic::writeCard()
{
    startTransfer("Send chipcard data to KT840", true);
}

void KT840TypeLogic::startTransfer(const char* wait, bool write)
{
    // Once stopping, a worker's final step would be dropped and the model
    // would stay busy.
    if (stopping_ || !isIoReady() || transferRunning_)
        return;
    transferRunning_ = true; // before any observer runs: no second start
    setWaitText(wait);
    setProgressText("Initiating data Transfer");
    enableIoReady(0);

    thread_->join(); // the previous worker has posted its last step
    auto transfer = std::make_shared<Transfer>();
    transfer->write = write;
    transfer->port = comPort_;
    if (write)
    {
        encodeImage();
        transfer->image = sealedImage();
    }
    transfer->poster = poster_;
    transfer->alive = alive_;
    transfer->model = this;
    static const std::atomic<bool> never{false};
    transfer->stop = transfer->poster ? &thread_->stopFlag() : &never;
    transfer_ = std::move(transfer);

    // Without a poster the transfer runs here, its steps at once.
    if (!poster_)
        return write ? writeCardWorker() : readCardWorker();
    thread_->start([this, write](const std::atomic<bool>&)
                   { write ? writeCardWorker() : readCardWorker(); });
}

// Each holds its transfer: a step that starts the next one may replace it.
void KT840TypeLogic::readCardWorker()
{
    const std::shared_ptr<Transfer> t = transfer_;
    runWorker(*t);
}

void KT840TypeLogic::writeCardWorker()
{
    const std::shared_ptr<Transfer> t = transfer_;
    runWorker(*t);
}

// Serial work only: open, command and blocks, close. The progress texts and
// the final step go to the model's thread in order.
void KT840TypeLogic::runWorker(Transfer& t)
{
    ser_pb_watch_stop(t.stop);
    Outcome outcome = Outcome::cantOpen;
    uint32_t handle = 0;
    if (ser_pb_init(t.port.c_str(), &handle))
    {
        IStandardNotifier progress; // this thread's own
        progress.enableNotification();
        std::string status;
        IVBConnection relay(
            [&] { t.post([model = t.model, text = status] { model->showProgress(text); }); });
        relay.attach(progress, progressTextId);
        const INotificationEvent event(&progress, progressTextId);
        const int ok = t.write ? ser_pb_tx_crd(handle, t.image.blocks(), &progress, event, status)
                               : ser_pb_rx_crd(handle, t.image.blocks(), &progress, event, status);
        ser_pb_term(handle);
        outcome = ok ? Outcome::done : Outcome::failed;
    }
    ser_pb_watch_stop(nullptr);
    t.post([model = t.model, write = t.write, outcome, port = t.port, image = t.image]
           { model->finishTransfer(write, outcome, port, image); });
}

// The status of a block is shown whether or not it changed.
void KT840TypeLogic::showProgress(const std::string& text)
{
    progressText_ = text;
    notifyObservers(progressTextId);
}

void KT840TypeLogic::finishTransfer(bool write, Outcome outcome, const std::string& port,
                                    const CardImage& image)
{
    if (outcome == Outcome::cantOpen)
        reportError("Transfer FAILED can't open " + port);
    else if (outcome == Outcome::failed)
        reportError("Transfer FAILED !");
    else if (!write)
    {
        if (checkImageCrc(image.data()))
        {
            takeRecords(image);
            decodeImage();
            writeTmpFile(image);
        }
        else
            reportError("Transfer FAILED ! (CRC)");
    }
    transferRunning_ = false;
    enableIoReady(1);
}

void KT840TypeLogic::ejectCard()
{
    if (!isIoReady() || transferRunning_)
        return;
    const std::string port = comPort_;
    uint32_t handle = 0;
    if (!ser_pb_init(port.c_str(), &handle))
    {
        reportError("Eject FAILED can't open " + port);
        return;
    }
    ser_pb_cmd(handle, "EJ\r");
    yield_thread(10);
    ser_pb_term(handle);
}
