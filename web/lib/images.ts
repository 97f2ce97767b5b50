// Decoding a picked image and re-encoding it as JPEG, on the page's canvas.

export interface LoadedImage {
  width: number;
  height: number;
  url: string;
}

export async function loadImageFile(file: Blob): Promise<LoadedImage> {
  const url = URL.createObjectURL(file);
  try {
    const image = new Image();
    image.src = url;
    await image.decode();
    return { width: image.naturalWidth, height: image.naturalHeight, url };
  } catch (failure) {
    URL.revokeObjectURL(url);
    throw failure;
  }
}

export async function toJpegFile(url: string, name: string, quality = 0.9): Promise<File> {
  const image = new Image();
  image.src = url;
  await image.decode();
  const canvas = document.createElement("canvas");
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  const context = canvas.getContext("2d");
  if (!context) throw new Error("no drawing context");
  context.drawImage(image, 0, 0);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/jpeg", quality));
  if (!blob) throw new Error("the image could not be encoded");
  return new File([blob], name, { type: "image/jpeg" });
}
