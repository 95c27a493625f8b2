// The product name in two parts, the second emphasised.
export function BrandName({ className }: { className: string }) {
  return (
    <span className={className}>
      Or<em>vane</em>
    </span>
  );
}
